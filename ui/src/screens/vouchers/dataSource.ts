// Where new vouchers are posted. On a standalone installation that is the
// core's own command; a Team Mode client will post the same input to its
// server under the idempotency key, which is why every caller passes one.
import { commandApi } from '../../api/commandApi.gen';
import type { NewSalesInvoiceInput, NewSimpleVoucherInput, SalesInvoiceResult, Voucher } from '../../api/records';

export function postSimpleVoucher(companyId: string, input: NewSimpleVoucherInput, _idempotencyKey: string): Promise<Voucher> {
  return commandApi.createSimpleVoucher(companyId, input);
}

export function postSalesInvoice(
  companyId: string,
  input: NewSalesInvoiceInput,
  voucherNumberOverride: string | null,
  _idempotencyKey: string,
): Promise<SalesInvoiceResult> {
  return commandApi.createSalesInvoice(companyId, input, voucherNumberOverride);
}
