import { describe, expect, it } from 'vitest';
import type { MarketplaceAccount } from '../../../api/records';
import { connectorStatus } from './IntegrationsSettings';

const account = (connection_status: string): MarketplaceAccount => ({
  id: 'a',
  company_id: 'c',
  provider: 'AMAZON',
  seller_identifier: null,
  marketplace: null,
  connection_status,
  last_sync_at: null,
  last_success_at: null,
  sync_error_summary: null,
  created_at: '2026-06-01T00:00:00Z',
  updated_at: '2026-06-01T00:00:00Z',
});

describe('the status of a marketplace in the settings', () => {
  it.each([
    [[], 'Not Configured'],
    [[account('CONNECTED'), account('ERROR')], 'Connected'],
    [[account('ERROR'), account('CONNECTED')], 'Error'],
    [[account('DISCONNECTED'), account('CONNECTED')], 'Authorization Required'],
  ])('follows the newest account (%#)', (accounts, status) => {
    expect(connectorStatus(accounts)).toBe(status);
  });
});
