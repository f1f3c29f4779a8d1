// The printing screens, by tab. The print centre shows a document with a
// company and a document to show; opened on its own (from Quick Find) it
// says where documents are printed from. Its back action returns to the
// screen that asked for the print (which knows the exact view, such as a
// report's tab), else to the screen the user came from, else to the dashboard.
import { dashboardEntry, screenEntryById } from '../../shell/navigation/screenRegistry';
import type { ScreenTable } from '../../shell/screens/screenTable';
import { PrintCenter } from './PrintCenter';
import { PrintTemplateScreen } from './PrintTemplateScreen';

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
          onBack={() => onNavigate(screenEntryById(p.returnTo) ?? (previous.tab !== 'print-center' ? previous : dashboardEntry()))}
        />
      );
    },
  },
  'print-settings': { render: () => <PrintTemplateScreen /> },
};
