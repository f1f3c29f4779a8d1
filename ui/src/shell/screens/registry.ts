// Every tab's screen: the areas' own tables put together. An area that
// arrives adds its table here and takes its tabs out of the placeholders.
import { analysisScreens } from '../../screens/analysis/screens';
import { companiesScreens } from '../../screens/companies/screens';
import { complianceScreens } from '../../screens/compliance/screens';
import { dashboardScreens } from '../../screens/dashboard/screens';
import { gstScreens } from '../../screens/gst/screens';
import { inventoryScreens } from '../../screens/inventory/screens';
import { mastersScreens } from '../../screens/masters/screens';
import { printScreens } from '../../screens/print/screens';
import { reportsScreens } from '../../screens/reports/screens';
import { settingsScreens } from '../../screens/settings/screens';
import { taxScreens } from '../../screens/tax/screens';
import { taxCentreScreens } from '../../screens/taxcentre/screens';
import { tradeScreens } from '../../screens/trade/screens';
import { usersScreens } from '../../screens/users/screens';
import { voucherScreens } from '../../screens/vouchers/screens';
import { shellScreens } from '../navigation/screens';
import { placeholderScreens } from './placeholders';
import { composeScreens } from './screenTable';

export const screens = composeScreens(shellScreens, companiesScreens, mastersScreens, inventoryScreens, settingsScreens, usersScreens, voucherScreens, gstScreens, printScreens, reportsScreens, taxScreens, tradeScreens, dashboardScreens, analysisScreens, complianceScreens, taxCentreScreens, placeholderScreens);
