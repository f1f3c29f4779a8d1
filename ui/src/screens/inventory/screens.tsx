// The inventory screens, by tab: godowns and stock adjustments, batches with
// the expiry, reorder and ageing reports, stock valuation, and bills of
// material with manufacturing entries.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { BatchExpiryReorder } from './BatchExpiryReorder';
import { GodownsStockAdjustment } from './GodownsStockAdjustment';
import { Manufacturing } from './Manufacturing';
import { StockValuation } from './StockValuation';
import './inventory.css';

export const inventoryScreens: ScreenTable = {
  inventory: { render: () => <GodownsStockAdjustment /> },
  'inventory-advanced': { render: () => <BatchExpiryReorder /> },
  valuation: { render: () => <StockValuation /> },
  manufacturing: { render: () => <Manufacturing /> },
};
