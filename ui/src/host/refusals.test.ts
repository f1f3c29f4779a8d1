import { describe, expect, it } from 'vitest';
import { refusalInWords } from './refusals';

describe('refusalInWords', () => {
  it.each([
    ['You do not have permission to CREATE PARTIES.', 'You cannot create ledgers in this company'],
    ['You do not have permission to VIEW DAY_BOOK.', 'You cannot see the day book in this company'],
    ['You do not have permission to POST SALES.', 'You cannot post sales vouchers in this company'],
    ['Cannot save: You do not have permission to EDIT ITEMS.', 'Cannot save: You cannot change items in this company'],
    // Unknown codes and other texts stay as they came.
    ['You do not have permission to FLY ROCKETS.', 'You do not have permission to FLY ROCKETS.'],
    ['You do not have access to this company.', 'You do not have access to this company.'],
  ])('%s', (text, words) => {
    expect(refusalInWords(text)).toBe(words);
  });
});
