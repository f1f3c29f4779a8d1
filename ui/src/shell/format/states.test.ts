import { describe, expect, it } from 'vitest';
import { panAfterGstinChange, panFromGstin, pincodeError, stateAfterGstinChange } from './states';

describe('the PAN inside a GSTIN', () => {
  it.each([
    ['27AAACA1234A1Z5', 'AAACA1234A'],
    [' 27aaaca1234a1z5 ', 'AAACA1234A'],
    ['27AAACA1234A', 'AAACA1234A'],
    ['27AAACA1234', undefined],
    ['27AAAC11234A1Z5', undefined],
    ['', undefined],
  ])('%j carries %j', (gstin, pan) => {
    expect(panFromGstin(gstin)).toBe(pan);
  });

  it.each([
    ['an empty PAN is filled', '', '27AAACA123', '27AAACA1234A', 'AAACA1234A'],
    ['a PAN the old GSTIN gave follows the new one', 'AAACA1234A', '27AAACA1234A1Z5', '27AAACB1234A1Z5', 'AAACB1234A'],
    ['a PAN the old GSTIN gave is cleared when the GSTIN no longer carries one', 'AAACA1234A', '27AAACA1234A', '27AAACA1234', ''],
    ['a typed PAN is kept', 'ABCDE1234F', '', '27AAACA1234A1Z5', 'ABCDE1234F'],
    ['an empty PAN stays empty while the GSTIN carries none', '', '27', '27A', ''],
  ])('%s', (_, pan, before, after, expected) => {
    expect(panAfterGstinChange(pan, before, after)).toBe(expected);
  });
});

// The party form left the State blank under a typed GSTIN: it follows the
// GSTIN as the PAN does, and a State the user chose is never overwritten.
describe('the State after the GSTIN changed', () => {
  it.each([
    ['a blank State takes the GSTIN\'s', '', '2', '29AABCS1234F1Z5', 'Karnataka'],
    ['one the old GSTIN named follows the new', 'Karnataka', '29AABCS1234F1Z5', '27AABCS1234F1Z5', 'Maharashtra'],
    ['a chosen State stays', 'Goa', '', '29AABCS1234F1Z5', 'Goa'],
    ['a GSTIN naming no state leaves it', '', '', '99AABCS1234F1Z5', ''],
    ['a GSTIN cleared leaves the State', 'Karnataka', '29AABCS1234F1Z5', '', 'Karnataka'],
  ])('%s', (_, state, before, after, expected) => {
    expect(stateAfterGstinChange(state, before, after)).toBe(expected);
  });
});

describe('a pincode', () => {
  it.each([
    ['', null],
    ['411001', null],
    [' 411001 ', null],
    ['41100', 'Pincode must be 6 digits'],
    ['4110011', 'Pincode must be 6 digits'],
    ['41100A', 'Pincode must be 6 digits'],
  ])('%j gives %j', (text, problem) => {
    expect(pincodeError(text)).toBe(problem);
  });
});
