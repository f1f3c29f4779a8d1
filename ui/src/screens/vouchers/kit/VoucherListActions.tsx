// View, Edit and Delete of one voucher list row, as the user's permissions in
// the company allow. Delete cancels the voucher in the books (it stays listed
// as CANCELLED) after the user has confirmed.
import { useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { usePermissions } from '../../../shell/contexts/PermissionsContext';

// The voucher types that have list actions; each is also its permission module.
export const listActionVoucherTypes: readonly string[] = ['SALES', 'PURCHASE', 'PAYMENT', 'RECEIPT', 'CONTRA', 'JOURNAL', 'CREDIT_NOTE', 'DEBIT_NOTE'];

export function deleteQuestion(voucherNumber: string): string {
  return [
    `Delete voucher ${voucherNumber}?`,
    'This will reverse its accounting, tax, inventory and outstanding effects where applicable.',
    'This action will be recorded in the audit trail.',
  ].join('\n\n');
}

export interface VoucherListActionsProps {
  voucherId: string;
  voucherNumber: string;
  voucherType: string;
  status?: string;
  onView?: () => void;
  onEdit?: () => void;
  onDeleted?: () => void;
  onError?: (message: string) => void;
}

export function VoucherListActions({ voucherId, voucherNumber, voucherType, status = 'POSTED', onView, onEdit, onDeleted, onError }: VoucherListActionsProps) {
  const { activeCompany } = useAppData();
  const { can } = usePermissions();
  const [busy, setBusy] = useState(false);
  if (!listActionVoucherTypes.includes(voucherType)) return null;
  const posted = status === 'POSTED';

  const remove = async () => {
    if (!activeCompany || busy) return;
    if (!window.confirm(deleteQuestion(voucherNumber))) return;
    setBusy(true);
    try {
      await commandApi.cancelVoucher(activeCompany.id, voucherId);
      onDeleted?.();
    } catch (e) {
      onError?.(String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <span className="actions-cell">
      {can(voucherType, 'VIEW') && onView && (
        <button type="button" onClick={onView}>
          View
        </button>
      )}
      {can(voucherType, 'EDIT') && onEdit && posted && (
        <button type="button" onClick={onEdit}>
          Edit
        </button>
      )}
      {can(voucherType, 'CANCEL') && posted && (
        <button type="button" onClick={() => void remove()} disabled={busy}>
          {busy ? 'Deleting...' : 'Delete'}
        </button>
      )}
    </span>
  );
}
