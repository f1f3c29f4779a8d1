// Registers the areas' screens with the shell: every tab's screen. The shell
// finds them in its registries and imports no screen; the application part
// imports this module once (ApplicationPart.tsx), so everything is
// registered before the shell's first render. The start-up gates' pages
// register apart (registerGates.ts), with the page's first script.
//
// The areas the first screen does not need load when one of their tabs is
// first opened (see onDemand.tsx): their tabs are listed here, and
// register.test.ts checks the lists against the areas' own tables.
import { registerScreens } from '../shell/screens/registry';
import type { ScreenTable } from '../shell/screens/screenTable';
import { backupScreens } from './backup/screens';
import { companiesScreens } from './companies/screens';
import { dashboardScreens } from './dashboard/screens';
import { dataImportScreens } from './dataimport/screens';
import { integrityScreens } from './integrity/screens';
import { inventoryScreens } from './inventory/screens';
import { mastersScreens } from './masters/screens';
import { onDemand, type TabList } from './onDemand';
import { tallyScreens } from './tally/screens';
import { tradeScreens } from './trade/screens';
import { usersScreens } from './users/screens';
import { voucherScreens } from './vouchers/screens';

export const onDemandAreas: readonly { load: () => Promise<ScreenTable>; tabs: TabList }[] = [
  { load: () => import('./settings/screens').then((m) => m.settingsScreens), tabs: { 'settings-center': { fresh: true } } },
  { load: () => import('./gst/screens').then((m) => m.gstScreens), tabs: { 'gst-ca-hub': {}, 'itc-reconciliation': {} } },
  {
    load: () => import('./print/screens').then((m) => m.printScreens),
    tabs: { 'print-center': { fresh: true }, 'print-settings': {} },
  },
  { load: () => import('./reports/screens').then((m) => m.reportsScreens), tabs: { reports: { fresh: true } } },
  { load: () => import('./tax/screens').then((m) => m.taxScreens), tabs: { tax: {} } },
  {
    load: () => import('./analysis/screens').then((m) => m.analysisScreens),
    tabs: { 'mis-reports': {}, 'report-explorer': {}, 'ratio-analysis': {} },
  },
  {
    load: () => import('./compliance/screens').then((m) => m.complianceScreens),
    tabs: { 'compliance-settings': {}, einvoice: { fresh: true }, ewaybill: { fresh: true } },
  },
  {
    load: () => import('./taxcentre/screens').then((m) => m.taxCentreScreens),
    tabs: { 'tax-compliance-center': {} },
  },
  {
    load: () => import('./ecommerce/screens').then((m) => m.ecommerceScreens),
    tabs: { 'mtr-import': {}, 'marketplace-mapping': {}, 'ecommerce-import': {}, amazon: {}, flipkart: {} },
  },
  { load: () => import('./help/screens').then((m) => m.helpScreens), tabs: { 'help-support': {}, about: {} } },
  { load: () => import('./notifications/screens').then((m) => m.notificationsScreens), tabs: { notifications: {} } },
];

registerScreens(
  companiesScreens,
  mastersScreens,
  inventoryScreens,
  usersScreens,
  voucherScreens,
  ...onDemandAreas.map(({ load, tabs }) => onDemand(load, tabs)),
  tradeScreens,
  tallyScreens,
  dashboardScreens,
  dataImportScreens,
  backupScreens,
  integrityScreens,
);
