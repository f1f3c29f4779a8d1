// Banking: how many bank ledgers the company has, which one invoices show,
// and the ways to the screens that change or use them. A failed look-up
// counts as no bank ledgers.
import { commandApi } from '../../../api/commandApi.gen';
import { useCommand } from '../../../api/useCommand';
import type { Ledger } from '../../../api/records';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { SettingsCard, SettingsLinkRow, SettingsRow, type Navigate } from '../SettingsParts';

const noLedgers: Ledger[] = [];

// The ledgers directly under the group named "Bank Accounts" (not its subgroups).
async function bankLedgers(companyId: string): Promise<Ledger[]> {
  const groups = await commandApi.listAccountGroups(companyId);
  const bank = groups.find((g) => g.name === 'Bank Accounts');
  return bank ? commandApi.listLedgers(companyId, { group_id: bank.id }) : [];
}

export function BankingSettings({ onNavigate }: { onNavigate: Navigate }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const banks = useCommand(companyId ? () => bankLedgers(companyId) : null, [companyId]);
  const ledgers = banks.data ?? noLedgers;
  const defaultBank = ledgers.find((l) => l.id === activeCompany?.default_bank_ledger_id);

  return (
    <SettingsCard title="Banking">
      {!activeCompany ? (
        <p className="muted">Select a company first.</p>
      ) : (
        <>
          <SettingsRow title="Bank Ledgers">
            <span>{ledgers.length} ledger(s)</span>
          </SettingsRow>
          <SettingsRow title="Default Invoice Bank">
            <span>{defaultBank ? defaultBank.name : 'Not set'}</span>
          </SettingsRow>
          <SettingsLinkRow
            title="Set Default Invoice Bank"
            description="Change in Business Profile > Document Details."
            targetId="business-profile"
            onNavigate={onNavigate}
          />
          <SettingsLinkRow title="Bank Reconciliation" description="Reconcile bank ledger entries." targetId="bank-reconciliation" onNavigate={onNavigate} />
          <SettingsLinkRow title="Bank Statement Import" description="Import a bank statement CSV." targetId="bank-import" onNavigate={onNavigate} />
        </>
      )}
    </SettingsCard>
  );
}
