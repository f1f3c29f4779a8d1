// Money, quantities and percentages cross the bridge as whole numbers of
// paise, thousandths and basis points. Text is made from them, and read back
// into them, only here. Every step is integer arithmetic: text is split at the
// point, never read with parseFloat, and products go through BigInt so they
// stay exact past 2^53.

const MAX_EXACT = BigInt(Number.MAX_SAFE_INTEGER);

// An amount in whole paise, as the core sends and takes it. The brand keeps a
// rupee figure or a quantity from being passed where paise are meant; every
// helper here takes a plain number too, so a Paise goes anywhere one does.
export type Paise = number & { readonly __brand: 'Paise' };

// The only way to make a Paise from a number: a fraction of a paisa, or a
// value too large to hold exactly, is refused rather than rounded.
export function paise(n: number): Paise {
  if (!Number.isSafeInteger(n)) throw new Error(`Invalid amount in paise: ${n}`);
  return n as Paise;
}

const AMOUNT = /^\d+(\.\d{1,2})?$/;
const QUANTITY = /^\d+(\.\d{1,3})?$/;
// Amounts may also be typed with their thousands marked, the Indian way
// (1,25,000: three digits, then pairs) or the western way (125,000: threes).
// A grouped amount starts with a non-zero digit and every group is full, so a
// stray or misplaced comma ("1,2,3", "12,34", ",500") is refused, not read.
const INDIAN_GROUPED = /^[1-9]\d?(,\d{2})*,\d{3}(\.\d{1,2})?$/;
const WESTERN_GROUPED = /^[1-9]\d{0,2}(,\d{3})+(\.\d{1,2})?$/;

// Reads trimmed decimal text into units of 10^-decimals. Null when the text
// is not of the accepted form, or when the value would not fit a number
// exactly (a silently rounded amount would be a wrong amount).
function readDecimal(text: string, pattern: RegExp, decimals: number): number | null {
  const trimmed = text.trim();
  if (!pattern.test(trimmed)) return null;
  const [whole, fraction = ''] = trimmed.split('.');
  const units = BigInt(whole) * 10n ** BigInt(decimals) + BigInt(fraction.padEnd(decimals, '0') || '0');
  return units > MAX_EXACT ? null : Number(units);
}

// An amount text in paise, its grouping commas dropped once the grouping is
// known to be one of the two accepted; null as for readDecimal.
function readAmount(text: string): number | null {
  const trimmed = text.trim();
  const grouped = INDIAN_GROUPED.test(trimmed) || WESTERN_GROUPED.test(trimmed);
  return readDecimal(grouped ? trimmed.replaceAll(',', '') : trimmed, AMOUNT, 2);
}

function readPercent(text: string): number | null {
  const bp = readDecimal(text, AMOUNT, 2);
  return bp !== null && bp <= 10_000 ? bp : null;
}

export function isValidAmount(text: string): boolean {
  return readAmount(text) !== null;
}

export function parseAmountPaise(text: string): Paise {
  const amount = readAmount(text);
  if (amount === null) throw new Error(`Invalid amount: ${text}`);
  return amount as Paise;
}

// The refusal of an amount field, naming the field; null when the text is an
// amount. Forms show it beside the field rather than the parser's message.
export function amountFieldError(field: string, text: string): string | null {
  return readAmount(text) === null ? `${field} must be a valid amount, e.g. 1,25,000 or 1250.50` : null;
}

export function isValidQuantity(text: string): boolean {
  return readDecimal(text, QUANTITY, 3) !== null;
}

export function parseQuantityMilli(text: string): number {
  const milli = readDecimal(text, QUANTITY, 3);
  if (milli === null) throw new Error(`Invalid quantity: ${text}`);
  return milli;
}

export function isValidPercent(text: string): boolean {
  return readPercent(text) !== null;
}

export function parsePercentBp(text: string): number {
  const bp = readPercent(text);
  if (bp === null) throw new Error(`Invalid percent: ${text}`);
  return bp;
}

// The magnitude of a value truncated toward zero, as a BigInt.
function magnitude(value: number): bigint {
  return BigInt(Math.abs(Math.trunc(value)));
}

// Groups whole rupees the Indian way: the last three digits, then pairs.
export function groupIndian(digits: string): string {
  if (digits.length <= 3) return digits;
  const head = digits.slice(0, -3);
  const pairs: string[] = [];
  for (let end = head.length; end > 0; end -= 2) pairs.unshift(head.slice(Math.max(0, end - 2), end));
  return `${pairs.join(',')},${digits.slice(-3)}`;
}

function splitPaise(paise: number): { sign: string; rupees: string; cents: string } {
  const mag = magnitude(paise);
  return { sign: paise < 0 ? '-' : '', rupees: (mag / 100n).toString(), cents: (mag % 100n).toString().padStart(2, '0') };
}

// "-1234.56" and "-₹1,23,456.78": the core writes amounts as text the same
// way (core/money_text.h); both run ../../shared/money_text_cases.json.
export function formatPaisePlain(paise: number): string {
  const { sign, rupees, cents } = splitPaise(paise);
  return `${sign}${rupees}.${cents}`;
}

export function formatRupees(paise: number): string {
  const { sign, rupees, cents } = splitPaise(paise);
  return `${sign}₹${groupIndian(rupees)}.${cents}`;
}

// Balances are debit-positive; zero counts as debit.
export function formatDrCr(balancePaise: number, format: (paise: number) => string = formatRupees): string {
  return `${format(Math.abs(balancePaise))} ${balancePaise < 0 ? 'Cr' : 'Dr'}`;
}

function floorDiv(a: bigint, b: bigint): bigint {
  const q = a / b;
  return (a % b !== 0n && (a < 0n) !== (b < 0n)) ? q - 1n : q;
}

// Nearest of numerator/denominator, an exact half going toward +infinity
// (2.5 -> 3, -2.5 -> -2).
export function roundHalfUp(numerator: bigint, denominator: bigint): number {
  return Number(floorDiv(2n * numerator + denominator, 2n * denominator));
}

// The nearest whole rupee, a half rupee going up; the round-off therefore
// lies between -49 and +50 paise.
export function roundOffToRupee(paise: number): { total: number; roundOff: number } {
  const p = BigInt(Math.trunc(paise));
  const total = floorDiv(p + 50n, 100n) * 100n;
  return { total: Number(total), roundOff: Number(total - p) };
}

// Quantity × rate to the nearest paisa, half a paisa away from zero as the
// core rounds a line (2.5 -> 3, -2.5 -> -3): a value and its negative differ
// only in sign.
export function lineAmountPaise(quantityMilli: number, ratePaise: number): number {
  const product = BigInt(Math.trunc(quantityMilli)) * BigInt(Math.trunc(ratePaise));
  const rounded = (2n * (product < 0n ? -product : product) + 1000n) / 2000n;
  return Number(product < 0n ? -rounded : rounded);
}

export function applyBasisPoints(paise: number, basisPoints: number): number {
  return roundHalfUp(BigInt(Math.trunc(paise)) * BigInt(Math.trunc(basisPoints)), 10_000n);
}

export function formatQuantity(milli: number): string {
  const mag = magnitude(milli);
  const sign = milli < 0 ? '-' : '';
  const rest = mag % 1000n;
  return rest === 0n ? `${sign}${mag / 1000n}` : `${sign}${mag / 1000n}.${rest.toString().padStart(3, '0')}`;
}

export function formatPercentBp(basisPoints: number): string {
  const mag = magnitude(basisPoints);
  const sign = basisPoints < 0 ? '-' : '';
  const rest = mag % 100n;
  return rest === 0n ? `${sign}${mag / 100n}%` : `${sign}${mag / 100n}.${rest.toString().padStart(2, '0')}%`;
}
