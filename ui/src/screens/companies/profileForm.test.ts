import { describe, expect, it } from 'vitest';
import { company } from '../../test/fakeCore';
import { checkImageFile, imageMimeType } from './companyImages';
import { choicesWith, profileBankLedger, profileFormOf, profileUpdate, rebaseProfileForm } from './profileForm';

// A record with every text the profile shows filled in, some of them in ways
// the form would not write itself (a blank, a lower-case GSTIN, a business
// type and a state that are not among the choices).
const stored = company('c1', 'Acme Traders', {
  legal_name: '  ',
  gstin: '27aaaca1234a1z5',
  pan: 'AAACA1234A',
  address: 'Plot 4\nMIDC',
  state: 'Bombay',
  country: 'Bharat',
  currency: 'USD',
  phone: '98765 43210',
  email: 'accounts@acme.in',
  pincode: '400001',
  business_type: 'Individual',
  books_beginning_date: '2025-04-01',
  website: ' acme.in ',
  default_bank_ledger_id: 'l-hdfc',
});

describe('the business profile update', () => {
  it('writes an unchanged form back exactly as stored', () => {
    const update = profileUpdate(stored, profileFormOf(stored));
    expect(update).toEqual({
      id: 'c1',
      name: 'Acme Traders',
      legal_name: '  ',
      gstin: '27aaaca1234a1z5',
      pan: 'AAACA1234A',
      address: 'Plot 4\nMIDC',
      state: 'Bombay',
      country: 'Bharat',
      currency: 'USD',
      phone: '98765 43210',
      email: 'accounts@acme.in',
      pincode: '400001',
      business_type: 'Individual',
      books_beginning_date: '2025-04-01',
      website: ' acme.in ',
    });
    expect(profileBankLedger(profileFormOf(stored))).toBe('l-hdfc');
  });

  it('replaces only the edited fields: the name trimmed, blanks as null, other texts as typed', () => {
    const form = { ...profileFormOf(stored), name: '  Acme Pvt Ltd ', email: '   ', website: ' acme.co.in', state: '', default_bank_ledger_id: '' };
    const update = profileUpdate(stored, form);
    expect(update).toMatchObject({ name: 'Acme Pvt Ltd', email: null, website: ' acme.co.in', state: null });
    expect(update).toMatchObject({ legal_name: '  ', gstin: '27aaaca1234a1z5', country: 'Bharat', currency: 'USD' });
    expect(profileBankLedger(form)).toBeNull();
  });

  it('sends India and INR for a record that has no country or currency', () => {
    expect(profileUpdate({ ...stored, country: '', currency: '' }, profileFormOf(stored))).toMatchObject({ country: 'India', currency: 'INR' });
  });

  it('keeps edits in progress when a newer record arrives, and takes the new values elsewhere', () => {
    const newer = { ...stored, phone: '022 5555', logo_asset: 'c1_logo.png', name: 'Acme (renamed)' };
    const form = { ...profileFormOf(stored), name: 'Typed name' };
    expect(rebaseProfileForm(stored, newer, form)).toEqual({ ...profileFormOf(newer), name: 'Typed name' });
  });

  it('offers a stored choice that is not in the list, once', () => {
    expect(choicesWith(['LLP', 'Other'], 'Individual')).toEqual(['LLP', 'Other', 'Individual']);
    expect(choicesWith(['LLP', 'Other'], 'LLP')).toEqual(['LLP', 'Other']);
    expect(choicesWith(['LLP', 'Other'], '')).toEqual(['LLP', 'Other']);
  });
});

describe('the company pictures', () => {
  it.each([
    ['c1_logo.png', 'image/png'],
    ['c1_logo.JPG', 'image/jpeg'],
    ['c1_logo.jpeg', 'image/jpeg'],
    ['c1_signature.webp', 'image/webp'],
    ['c1_logo', 'image/png'],
    ['c1_logo.gif', 'image/png'],
  ])('shows %s as %s', (name, mime) => {
    expect(imageMimeType(name)).toBe(mime);
  });

  it.each([
    [{ name: 'Logo.PNG', size: 10 }, { extension: 'png' }],
    [{ name: 'scan.v2.jpeg', size: 2 * 1024 * 1024 }, { extension: 'jpeg' }],
    [{ name: 'logo', size: 10 }, { extension: 'png' }],
    [{ name: 'logo.gif', size: 10 }, { problem: 'Only PNG, JPEG, or WebP images are allowed.' }],
    [{ name: 'big.webp', size: 2 * 1024 * 1024 + 1 }, { problem: 'Image must be 2 MB or smaller.' }],
  ])('decides on %o', (file, outcome) => {
    expect(checkImageFile(file)).toEqual(outcome);
  });
});
