// Registers the areas' screens with the shell: every tab's screen and the
// pages of the start-up gates. The shell finds them in its registries and
// imports no screen; the page's root imports this module once (App.tsx), so
// everything is registered before the first render.
import { registerGatePages } from '../shell/gates/gatePages';
import { registerScreens } from '../shell/screens/registry';
import { analysisScreens } from './analysis/screens';
import { RecoveryScreen } from './backup/RecoveryScreen';
import { companiesScreens } from './companies/screens';
import { complianceScreens } from './compliance/screens';
import { dashboardScreens } from './dashboard/screens';
import { gstScreens } from './gst/screens';
import { inventoryScreens } from './inventory/screens';
import { mastersScreens } from './masters/screens';
import { printScreens } from './print/screens';
import { reportsScreens } from './reports/screens';
import { settingsScreens } from './settings/screens';
import { taxScreens } from './tax/screens';
import { taxCentreScreens } from './taxcentre/screens';
import { tradeScreens } from './trade/screens';
import { FirstRunWizard } from './users/FirstRunWizard';
import { LoginScreen } from './users/LoginScreen';
import { UnlockScreen } from './users/UnlockScreen';
import { usersScreens } from './users/screens';
import { voucherScreens } from './vouchers/screens';

registerScreens(
  companiesScreens,
  mastersScreens,
  inventoryScreens,
  settingsScreens,
  usersScreens,
  voucherScreens,
  gstScreens,
  printScreens,
  reportsScreens,
  taxScreens,
  tradeScreens,
  dashboardScreens,
  analysisScreens,
  complianceScreens,
  taxCentreScreens,
);

registerGatePages({ FirstRun: FirstRunWizard, Login: LoginScreen, Unlock: UnlockScreen, Recovery: RecoveryScreen });
