// The arithmetic of invoice lines and invoice totals as the user types: the
// same named steps as the core's GST line module, so that the preview and the
// posted invoice agree (both run ui/src/shared/gst_line_cases.json).
//
// Integers only. Quantities are thousandths, money paise, rates basis points;
// every product is formed in BigInt and every division rounds a half up, as
// the core does. Text is read through the shell's one format module.
import {
  applyBasisPoints,
  isValidAmount,
  isValidPercent,
  isValidQuantity,
  lineAmountPaise,
  parseAmountPaise,
  parsePercentBp,
  parseQuantityMilli,
  roundOffToRupee,
} from '../../../shell/format';

// Nearest of n/d for n >= 0, d > 0, a half going up.
function divHalfUp(n: bigint, d: bigint): number {
  return Number((2n * n + d) / (2n * d));
}

// The taxable value inside a GST-inclusive amount; unchanged when the amount
// or the rate is not above 0. The half is the core's: (10000 + rate) / 2
// truncated, which for an odd divisor is not quite a half.
export function inclusiveTaxable(amountPaise: number, rateBp: number): number {
  if (amountPaise <= 0 || rateBp <= 0) return amountPaise;
  const d = 10_000n + BigInt(rateBp);
  return Number((BigInt(amountPaise) * 10_000n + d / 2n) / d);
}

// The tax on a taxable value; 0 unless both are above 0.
export function lineGst(taxablePaise: number, rateBp: number): number {
  if (taxablePaise <= 0 || rateBp <= 0) return 0;
  return applyBasisPoints(taxablePaise, rateBp);
}

// CGST is half rounded down and the odd paisa goes to SGST; all IGST between states.
export function splitGst(gstPaise: number, interState: boolean): { cgst: number; sgst: number; igst: number } {
  if (interState) return { cgst: 0, sgst: 0, igst: gstPaise };
  const cgst = Math.floor(gstPaise / 2);
  return { cgst, sgst: gstPaise - cgst, igst: 0 };
}

// Unicode white space as the core trims it (its text module).
const EDGE_SPACE = /^[\s\u0085\u180e\u200b]+|[\s\u0085\u180e\u200b]+$/gu;

// The core's rule: the two texts, trimmed of Unicode white space, differ when
// ASCII letters are compared without case (every other character exactly).
// Two empty texts are one state; an empty company state with a place of
// supply is another, so the preview books IGST exactly when the core will.
export function isInterState(companyState: string, placeOfSupply: string): boolean {
  const fold = (text: string) => text.replace(EDGE_SPACE, '').replace(/[A-Z]/g, (c) => c.toLowerCase());
  return fold(companyState) !== fold(placeOfSupply);
}

export interface GstLineInput {
  quantityMilli: number;
  ratePaise: number;
  discountPaise: number;
  rateIsInclusive: boolean;
  gstRateBasisPoints: number;
}

export interface GstLineAmounts {
  grossPaise: number;
  taxablePaise: number;
  gstPaise: number;
}

// One line through the core's steps: gross, less the discount (never below
// 0), the inclusive back-out, the tax.
export function gstLine(line: GstLineInput): GstLineAmounts {
  const grossPaise = lineAmountPaise(line.quantityMilli, line.ratePaise);
  const net = Math.max(0, grossPaise - line.discountPaise);
  const taxablePaise = line.rateIsInclusive ? inclusiveTaxable(net, line.gstRateBasisPoints) : net;
  return { grossPaise, taxablePaise, gstPaise: lineGst(taxablePaise, line.gstRateBasisPoints) };
}

// ---- the line as the form holds it ----

export interface InvoiceLine {
  item_id: string;
  qty: string;
  rate: string;
  rateIsInclusive: boolean;
  // A percent of the line, applied before GST.
  discount: string;
  // The rate came from a price list, so a new customer or date may replace it.
  rateAutoFilled: boolean;
}

export function newInvoiceLine(): InvoiceLine {
  return { item_id: '', qty: '1', rate: '0', rateIsInclusive: false, discount: '0', rateAutoFilled: false };
}

export interface LinePreviewInput {
  qty: string;
  rate: string;
  discount: string;
  rateIsInclusive: boolean;
  gstRateBasisPoints: number;
}

export interface LinePreview {
  valid: boolean;
  grossPaise: number;
  discountPaise: number;
  taxablePaise: number;
  gstPaise: number;
  amountPaise: number;
}

const invalidPreview: LinePreview = { valid: false, grossPaise: 0, discountPaise: 0, taxablePaise: 0, gstPaise: 0, amountPaise: 0 };

// The discount percent in basis points; blank counts as 0; null when the
// text is not a percent from 0 to 100.
export function discountBasisPoints(text: string): number | null {
  const t = text.trim() === '' ? '0' : text;
  return isValidPercent(t) ? parsePercentBp(t) : null;
}

// The discount in paise that a line sends: the percent of its gross, or 0
// when the percent is not valid.
export function lineDiscountPaise(quantityMilli: number, ratePaise: number, discountText: string): number {
  const bp = discountBasisPoints(discountText);
  return bp === null ? 0 : applyBasisPoints(lineAmountPaise(quantityMilli, ratePaise), bp);
}

export function linePreview(line: LinePreviewInput): LinePreview {
  if (!isValidQuantity(line.qty) || !isValidAmount(line.rate)) return invalidPreview;
  const quantityMilli = parseQuantityMilli(line.qty);
  const ratePaise = parseAmountPaise(line.rate);
  const discountPaise = lineDiscountPaise(quantityMilli, ratePaise, line.discount);
  const amounts = gstLine({ quantityMilli, ratePaise, discountPaise, rateIsInclusive: line.rateIsInclusive, gstRateBasisPoints: line.gstRateBasisPoints });
  return {
    valid: true,
    grossPaise: amounts.grossPaise,
    discountPaise: Math.min(discountPaise, amounts.grossPaise),
    taxablePaise: amounts.taxablePaise,
    gstPaise: amounts.gstPaise,
    amountPaise: amounts.taxablePaise + amounts.gstPaise,
  };
}

// The discount of a stored line as the percent the form shows: its share of
// the gross in basis points, rounded, so that 333 paise of 10000 reads 3.33.
export function discountPercentText(discountPaise: number, grossPaise: number): string {
  if (grossPaise <= 0 || discountPaise <= 0) return '0';
  const bp = divHalfUp(BigInt(discountPaise) * 10_000n, BigInt(grossPaise));
  const whole = Math.floor(bp / 100);
  const cents = bp % 100;
  return cents === 0 ? String(whole) : `${whole}.${String(cents).padStart(2, '0')}`;
}

// The percent with a "%" sign: whole numbers bare, else two decimals.
export function formatRatePercent(basisPoints: number): string {
  return basisPoints % 100 === 0 ? `${basisPoints / 100}%` : `${Math.floor(basisPoints / 100)}.${String(basisPoints % 100).padStart(2, '0')}%`;
}

// ---- the invoice's totals ----

export interface FreightValue {
  amount: string;
  ledgerId: string;
  taxable: boolean;
  gstRateBasisPoints: number;
  // The services code the charge is reported under; blank is the core's default.
  sacCode: string;
}

// Goods transport services, as the core names a charge whose form names no SAC.
export const defaultFreightSac = '9965';

export const emptyFreight: Readonly<FreightValue> = { amount: '0', ledgerId: '', taxable: false, gstRateBasisPoints: 0, sacCode: defaultFreightSac };

export interface TotalsPreview {
  interState: boolean;
  lines: LinePreview[];
  taxablePaise: number;
  cgstPaise: number;
  sgstPaise: number;
  igstPaise: number;
  roundOffPaise: number;
  grandTotalPaise: number;
}

// The whole invoice: each line whose item is known, at the GST rate the
// caller gives for it (0 for a line to leave untaxed, null for no item), and
// the freight. Freight marked non-taxable is in the total but in no taxable
// value. The rupee round-off is the core's.
export function invoiceTotalsPreview(
  lines: readonly InvoiceLine[],
  gstRateOf: (itemId: string) => number | null,
  freight: FreightValue,
  interState: boolean,
): TotalsPreview {
  let taxable = 0;
  let gst = { cgst: 0, sgst: 0, igst: 0 };
  const add = (t: number, g: number) => {
    const s = splitGst(g, interState);
    taxable += t;
    gst = { cgst: gst.cgst + s.cgst, sgst: gst.sgst + s.sgst, igst: gst.igst + s.igst };
  };
  const previews = lines.map((line) => {
    const rate = line.item_id === '' ? null : gstRateOf(line.item_id);
    if (rate === null) return invalidPreview;
    const p = linePreview({ qty: line.qty, rate: line.rate, discount: line.discount, rateIsInclusive: line.rateIsInclusive, gstRateBasisPoints: rate });
    if (p.valid) add(p.taxablePaise, p.gstPaise);
    return p;
  });
  const freightPaise = isValidAmount(freight.amount) ? parseAmountPaise(freight.amount) : 0;
  const untaxedFreight = freightPaise > 0 && !freight.taxable ? freightPaise : 0;
  if (freightPaise > 0 && freight.taxable) add(freightPaise, lineGst(freightPaise, freight.gstRateBasisPoints));
  const rounded = roundOffToRupee(taxable + untaxedFreight + gst.cgst + gst.sgst + gst.igst);
  return {
    interState,
    lines: previews,
    taxablePaise: taxable,
    cgstPaise: gst.cgst,
    sgstPaise: gst.sgst,
    igstPaise: gst.igst,
    roundOffPaise: rounded.roundOff,
    grandTotalPaise: rounded.total,
  };
}
