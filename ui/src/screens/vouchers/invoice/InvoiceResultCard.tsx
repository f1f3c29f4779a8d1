// The last saved document of an invoice-like screen, shown above its list
// with the totals the core worked out.
import { formatRupees } from '../../../shell/format';

interface SavedTotals {
  voucher_number: string;
  status: string;
  taxable_paise: number;
  cgst_paise: number;
  sgst_paise: number;
  igst_paise: number;
  grand_total_paise: number;
}

export function InvoiceResultCard({ result }: { result: SavedTotals | null }) {
  if (!result) return null;
  return (
    <div className="card result-card">
      <strong>{result.voucher_number}</strong> ({result.status}) created.{' '}
      {[
        `Taxable ${formatRupees(result.taxable_paise)}`,
        `CGST ${formatRupees(result.cgst_paise)}`,
        `SGST ${formatRupees(result.sgst_paise)}`,
        `IGST ${formatRupees(result.igst_paise)}`,
        `Total ${formatRupees(result.grand_total_paise)}`,
      ].join(' · ')}
    </div>
  );
}
