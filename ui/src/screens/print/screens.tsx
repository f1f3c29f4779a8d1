// The printing screens, by tab. The print centre opens only with a company
// and a document to show; its back action returns to the screen that opened
// it, or to the dashboard.
import { dashboardEntry, screenEntryById } from '../../shell/navigation/screenRegistry';
import type { ScreenTable } from '../../shell/screens/screenTable';
import { PrintCenter } from './PrintCenter';
import { PrintTemplateScreen } from './PrintTemplateScreen';

export const printScreens: ScreenTable = {
  'print-center': {
    fresh: true,
    render: ({ params: p, companyId, onNavigate }) => {
      if (!companyId || !(p.voucherId || p.documentId)) return null;
      return (
        <PrintCenter
          companyId={companyId}
          documentType={p.documentType ?? 'OTHER'}
          voucherId={p.voucherId}
          documentId={p.documentId}
          partyLedgerId={p.partyLedgerId}
          onBack={() => onNavigate(screenEntryById(p.returnTo) ?? dashboardEntry())}
        />
      );
    },
  },
  'print-settings': { render: () => <PrintTemplateScreen /> },
};
