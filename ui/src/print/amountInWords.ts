// An amount in words, the Indian way (crore, lakh, thousand), as printed
// under a document's total: "Twelve Lakh Thirty Four Thousand Five Hundred
// Sixty Seven Rupees and Eighty Nine Paise Only". No "and" inside a number,
// no hyphens. The core's PDF writes the same words (amount_in_words): both
// run the cases of ../shared/amount_in_words_cases.json.

const UNITS = [
  '', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten',
  'Eleven', 'Twelve', 'Thirteen', 'Fourteen', 'Fifteen', 'Sixteen', 'Seventeen', 'Eighteen', 'Nineteen',
];
const TENS = ['', '', 'Twenty', 'Thirty', 'Forty', 'Fifty', 'Sixty', 'Seventy', 'Eighty', 'Ninety'];

// 0 to 99; nothing for 0.
function tensWords(n: number): string {
  if (n < 20) return UNITS[n];
  const unit = n % 10;
  return unit === 0 ? TENS[Math.floor(n / 10)] : `${TENS[Math.floor(n / 10)]} ${UNITS[unit]}`;
}

// Any count of hundreds that has a word below twenty, so 1,234 is "Twelve
// Hundred Thirty Four": that is how crore counts up to 1,999 read.
function hundredsWords(n: number): string {
  const hundreds = Math.floor(n / 100);
  const rest = n % 100;
  return [hundreds > 0 ? `${UNITS[hundreds]} Hundred` : '', rest > 0 ? tensWords(rest) : ''].filter(Boolean).join(' ');
}

// From 2,000 crore on the hundreds rule has no words ("Twenty Hundred" is not
// a number anyone writes), so the crore count reads as a number of its own:
// "Two Thousand Crore", "One Lakh Crore".
function croreCountWords(n: number): string {
  return n < 2000 ? hundredsWords(n) : numberWords(n);
}

export function numberWords(n: number): string {
  if (n === 0) return 'Zero';
  const crore = Math.floor(n / 10_000_000);
  const lakh = Math.floor((n % 10_000_000) / 100_000);
  const thousand = Math.floor((n % 100_000) / 1000);
  const rest = n % 1000;
  const parts: string[] = [];
  if (crore > 0) parts.push(`${croreCountWords(crore)} Crore`);
  if (lakh > 0) parts.push(`${tensWords(lakh)} Lakh`);
  if (thousand > 0) parts.push(`${tensWords(thousand)} Thousand`);
  if (rest > 0) parts.push(hundredsWords(rest));
  return parts.join(' ');
}

export function amountInWords(paise: number): string {
  const whole = Math.trunc(paise);
  const magnitude = Math.abs(whole);
  const rupees = Math.floor(magnitude / 100);
  const cents = magnitude % 100;
  const sign = paise < 0 ? 'Minus ' : '';
  const rupeePart = `${numberWords(rupees)} ${rupees === 1 ? 'Rupee' : 'Rupees'}`;
  const paisePart = cents > 0 ? ` and ${numberWords(cents)} Paise` : '';
  return `${sign}${rupeePart}${paisePart} Only`;
}
