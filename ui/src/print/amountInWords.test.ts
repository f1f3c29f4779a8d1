import { describe, expect, it } from 'vitest';
import { amountInWords } from './amountInWords';

describe('amountInWords', () => {
  it.each([
    [0, 'Zero Rupees Only'],
    [1, 'Zero Rupees and One Paise Only'],
    [100, 'One Rupee Only'],
    [101, 'One Rupee and One Paise Only'],
    [200, 'Two Rupees Only'],
    [11500, 'One Hundred Fifteen Rupees Only'],
    [10500, 'One Hundred Five Rupees Only'],
    [2100, 'Twenty One Rupees Only'],
    [1693400, 'Sixteen Thousand Nine Hundred Thirty Four Rupees Only'],
    [-250050, 'Minus Two Thousand Five Hundred Rupees and Fifty Paise Only'],
    [123456789, 'Twelve Lakh Thirty Four Thousand Five Hundred Sixty Seven Rupees and Eighty Nine Paise Only'],
    // the lakh and crore steps
    [9999999, 'Ninety Nine Thousand Nine Hundred Ninety Nine Rupees and Ninety Nine Paise Only'],
    [10000000, 'One Lakh Rupees Only'],
    [11800000, 'One Lakh Eighteen Thousand Rupees Only'],
    [999999999, 'Ninety Nine Lakh Ninety Nine Thousand Nine Hundred Ninety Nine Rupees and Ninety Nine Paise Only'],
    [1000000000, 'One Crore Rupees Only'],
    [1000000100, 'One Crore One Rupees Only'],
    // crore counts below 2,000 read by the hundreds rule, "Ten Hundred" included
    [1000000000000, 'Ten Hundred Crore Rupees Only'],
    [1234567800000, 'Twelve Hundred Thirty Four Crore Fifty Six Lakh Seventy Eight Thousand Rupees Only'],
    [1999000000000, 'Nineteen Hundred Ninety Nine Crore Rupees Only'],
    // from 2,000 crore the count reads as a full number
    [2000000000000, 'Two Thousand Crore Rupees Only'],
    [2345600000000, 'Two Thousand Three Hundred Forty Five Crore Sixty Lakh Rupees Only'],
    [100000000000000, 'One Lakh Crore Rupees Only'],
    [-100000000000001, 'Minus One Lakh Crore Rupees and One Paise Only'],
  ])('%i paise reads "%s"', (paise, words) => {
    expect(amountInWords(paise)).toBe(words);
  });
});
