// The golden e-Invoice documents, which the core's tests keep equal to what
// it builds, against the one written-down shape of the document: every key
// present with its JSON type, null for an absent value, nothing more.
import Ajv from 'ajv';
import { describe, expect, it } from 'vitest';

const files = import.meta.glob('../../../../tests/commands/golden/*.json', { eager: true, query: '?raw', import: 'default' }) as Record<string, string>;
const schemaPath = Object.keys(files).find((path) => path.endsWith('/einvoice_document.schema.json'));
const documents = Object.entries(files).filter(([path]) => /\/einvoice_[a-z_]+\.json$/.test(path) && !path.endsWith('.schema.json'));

function validator() {
  if (!schemaPath) throw new Error('the document schema is missing');
  return new Ajv({ allErrors: true, strict: true }).compile(JSON.parse(files[schemaPath]));
}

describe('e-Invoice document schema', () => {
  it('has the four golden documents to check', () => {
    expect(documents.map(([path]) => path.slice(path.lastIndexOf('/') + 1)).sort()).toEqual([
      'einvoice_credit_note.json',
      'einvoice_no_lines.json',
      'einvoice_party_state.json',
      'einvoice_sales_invoice.json',
    ]);
  });

  it.each(documents)('%s matches the schema', (_path, text) => {
    const validate = validator();
    expect(validate(JSON.parse(text)), JSON.stringify(validate.errors)).toBe(true);
  });

  it('refuses a missing key, a wrong type and an extra key', () => {
    const validate = validator();
    const [, text] = documents[0];
    const good = JSON.parse(text) as Record<string, unknown>;
    const withoutPlace = { ...good };
    delete withoutPlace.place_of_supply;
    expect(validate(withoutPlace)).toBe(false);
    expect(validate({ ...good, total_paise: '118000' })).toBe(false);
    expect(validate({ ...good, total_paise: 1180.5 })).toBe(false);
    expect(validate({ ...good, cess_paise: 0 })).toBe(false);
    const withoutRoundOff = { ...good };
    delete withoutRoundOff.round_off_paise;
    expect(validate(withoutRoundOff)).toBe(false);
    expect(validate({ ...good, round_off_paise: 0.5 })).toBe(false);
    expect(validate({ ...good, line_items: [{ item_name: 'Tea' }] })).toBe(false);
  });
});
