// The tax screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { TaxTds } from './TaxTds';

export const taxScreens: ScreenTable = {
  tax: { render: () => <TaxTds /> },
};
