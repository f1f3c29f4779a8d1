// The navigation entry that opens one document in the print centre, and
// returns to the screen it came from.
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';

export interface PrintTarget {
  documentType: string;
  voucherId?: string;
  documentId?: string;
  partyLedgerId?: string;
}

export function printCenterEntry(target: PrintTarget, returnTo: string): ScreenEntry {
  const back = screenEntryById(returnTo);
  return {
    id: 'print-center',
    title: 'Print Center',
    category: back?.category ?? 'Sales',
    tab: 'print-center',
    params: { ...target, returnTo },
    sidebarHidden: true,
  };
}
