// The e-commerce screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { MarketplaceConnector, amazon, flipkart } from './MarketplaceConnector';
import { MarketplaceImport } from './MarketplaceImport';
import { MarketplaceMapping } from './MarketplaceMapping';
import { MtrImport } from './MtrImport';

export const ecommerceScreens: ScreenTable = {
  'mtr-import': { render: () => <MtrImport /> },
  'marketplace-mapping': { render: () => <MarketplaceMapping /> },
  'ecommerce-import': { render: () => <MarketplaceImport /> },
  amazon: { render: () => <MarketplaceConnector market={amazon} /> },
  flipkart: { render: () => <MarketplaceConnector market={flipkart} /> },
};
