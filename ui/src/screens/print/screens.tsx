// The printing screens, by tab. The print centre shows a document with a
// company and a document to show; opened on its own (from Quick Find) it
// says where documents are printed from. Its back action returns to the
// screen the user came from, or to the one that asked for the print.
import { dashboardEntry, screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';
import type { ScreenTable } from '../../shell/screens/screenTable';
import { PrintCenter } from './PrintCenter';
import { BACK_FROM_PRINT } from './printCenterEntry';
import { PrintTemplateScreen } from './PrintTemplateScreen';

// The screen the user came from when it still shows what asked for the print
// (it carries the view's own choices, such as the ledger); else the screen
// that asked; else the dashboard. An entry screen opens on its list, where
// the print was asked from, not on a new voucher.
function backFromPrint(previous: ScreenEntry, asked: ScreenEntry | undefined): ScreenEntry {
  const cameFrom = previous.tab !== 'print-center';
  const back = cameFrom && (!asked || (previous.tab === asked.tab && previous.params?.reportTab === asked.params?.reportTab)) ? previous : (asked ?? dashboardEntry());
  return { ...back, params: { ...back.params, ...BACK_FROM_PRINT } };
}

export const printScreens: ScreenTable = {
  'print-center': {
    fresh: true,
    render: ({ params: p, companyId, previous, onNavigate }) => {
      if (!companyId || !(p.voucherId || p.documentId)) {
        return (
          <div className="screen">
            <h1>Print Center</h1>
            <p className="muted">
              {companyId
                ? 'Choose a document to print: open a voucher from its list or from the Day Book and press Print.'
                : 'Select or create a company first.'}
            </p>
          </div>
        );
      }
      return (
        <PrintCenter
          companyId={companyId}
          documentType={p.documentType ?? 'OTHER'}
          voucherId={p.voucherId}
          documentId={p.documentId}
          partyLedgerId={p.partyLedgerId}
          onBack={() => onNavigate(backFromPrint(previous, screenEntryById(p.returnTo)))}
        />
      );
    },
  },
  'print-settings': { render: () => <PrintTemplateScreen /> },
};
