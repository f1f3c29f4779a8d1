// The leftovers of interrupted imports: listed with their date and size,
// removed only after a second click, the list read again afterwards; a
// refused removal on the error line; nothing at all while there are none or
// they cannot be listed.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LeftoverCompanyFiles as Leftover } from '../../api/records';
import { formatDateTime } from '../../shell/format/dates';
import { callsOf, handlers, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { LeftoverCompanyFiles } = await import('./LeftoverCompanyFiles');

const half: Leftover = { id: '0b6f3c1e-7d2a-4c8e-9f10-2a3b4c5d6e7f', size_bytes: 6_815_744, modified_at: '2026-05-07T18:00:00+00:00' };

beforeEach(() => {
  resetCore();
});
afterEach(cleanup);

describe('LeftoverCompanyFiles', () => {
  it('lists each leftover with its date and size and removes it on a confirmed request', async () => {
    let left = [half];
    handlers.listLeftoverCompanyFiles = () => left;
    handlers.removeLeftoverCompanyFiles = () => {
      left = [];
      return null;
    };
    render(<LeftoverCompanyFiles />);
    await screen.findByText(formatDateTime(half.modified_at));
    screen.getByText(`6.5 MB · ${half.id}`);
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(callsOf('removeLeftoverCompanyFiles')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Confirm Remove' }));
    await waitFor(() => expect(screen.queryByText('Leftovers of Interrupted Imports')).toBeNull());
    expect(callsOf('removeLeftoverCompanyFiles')).toEqual([[half.id]]);
    expect(callsOf('listLeftoverCompanyFiles')).toHaveLength(2);
  });

  it('shows a refused removal on its error line and keeps the row', async () => {
    handlers.listLeftoverCompanyFiles = () => [half];
    handlers.removeLeftoverCompanyFiles = () => {
      throw 'You do not have permission to EDIT BACKUP_RESTORE.';
    };
    render(<LeftoverCompanyFiles />);
    fireEvent.click(await screen.findByRole('button', { name: 'Remove' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm Remove' }));
    await screen.findByText('You do not have permission to EDIT BACKUP_RESTORE.');
    await screen.findByRole('button', { name: 'Remove' });
  });

  it('shows nothing while there are none or they cannot be listed', async () => {
    handlers.listLeftoverCompanyFiles = () => [];
    const { container } = render(<LeftoverCompanyFiles />);
    await waitFor(() => expect(callsOf('listLeftoverCompanyFiles')).toHaveLength(1));
    expect(container.innerHTML).toBe('');
    cleanup();
    handlers.listLeftoverCompanyFiles = () => {
      throw 'Authentication required.';
    };
    const again = render(<LeftoverCompanyFiles />);
    await waitFor(() => expect(callsOf('listLeftoverCompanyFiles')).toHaveLength(2));
    expect(again.container.innerHTML).toBe('');
  });
});
