// The navigation entry that opens one document in the print centre, and
// returns to the screen it came from. That screen opens as the user left it:
// an entry screen on its list, not on a new voucher (`openedOnList`).
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';

export interface PrintTarget {
  documentType: string;
  voucherId?: string;
  documentId?: string;
  partyLedgerId?: string;
}

// The param the print centre's way back adds to the screen it returns to.
export const BACK_FROM_PRINT = { opening: 'list' } as const;

export function openedOnList(params: Readonly<Record<string, string | undefined>>): boolean {
  return params.opening === BACK_FROM_PRINT.opening;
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
