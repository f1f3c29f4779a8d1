import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { TallyImport } = await import('./TallyImport');

beforeEach(() => {
  resetCore();
  readyInstallation();
});
afterEach(cleanup);

describe('the Tally import screen', () => {
  it('asks for a company when none is open', async () => {
    handlers.getActiveCompany = () => null;
    render(
      <AppDataProvider>
        <TallyImport />
      </AppDataProvider>,
    );
    expect(await screen.findByText('Select or create a company first.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Data Exchange › Import from Tally' })).toBeTruthy();
    expect(screen.queryByLabelText('Tally XML File')).toBeNull();
  });
});
