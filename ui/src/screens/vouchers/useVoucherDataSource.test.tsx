// The sign-in dialog of the team data source: a refusal keeps it open with the
// server's text, Cancel ends the request with "AUTH_REQUIRED", and either way
// the focus goes back to the field the user was typing in.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TeamSignIn } from './dataSource';
import { resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
let signIn: TeamSignIn | null = null;
vi.mock('./dataSource', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./dataSource')>();
  return {
    ...actual,
    createVoucherDataSource: async (_: string, options: { signIn: TeamSignIn }) => {
      signIn = options.signIn;
      return actual.localVoucherDataSource;
    },
  };
});

const { useVoucherDataSource } = await import('./useVoucherDataSource');

function Form() {
  const source = useVoucherDataSource('c1');
  return (
    <>
      <input aria-label="Customer" />
      {source.dialog}
    </>
  );
}

beforeEach(() => {
  resetCore();
  signIn = null;
});
afterEach(cleanup);

const dialogButton = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

describe('the Team Server sign-in dialog', () => {
  it.each([
    ['signed in', 'Sign In', 'signed in'],
    ['cancelled', 'Cancel', 'AUTH_REQUIRED'],
  ])('keeps a refusal on screen and, %s, gives the focus back to the form', async (_, last, outcome) => {
    render(<Form />);
    await waitFor(() => expect(signIn).not.toBeNull());
    const customer = screen.getByRole('textbox', { name: 'Customer' });
    customer.focus();
    const tried: string[] = [];
    let ended: string | undefined;
    act(() => {
      signIn!(async ({ username, password }) => {
        tried.push(`${username}/${password}`);
        if (password !== 'secret123') throw 'Invalid username or password';
      }).then(
        () => (ended = 'signed in'),
        (reason: string) => (ended = reason),
      );
    });
    const dialog = await screen.findByRole('dialog', { name: 'Sign in to the Team Server' });
    expect(document.activeElement).toBe(screen.getByLabelText('Username'));
    fireEvent.change(screen.getByLabelText('Username'), { target: { value: 'asha' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'wrong' } });
    dialogButton('Sign In');
    await screen.findByText('Invalid username or password');
    expect(dialog.isConnected).toBe(true);

    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'secret123' } });
    dialogButton(last);
    await waitFor(() => expect(ended).toBe(outcome));
    await waitFor(() => expect(document.activeElement).toBe(customer));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(tried).toEqual(last === 'Sign In' ? ['asha/wrong', 'asha/secret123'] : ['asha/wrong']);
  });
});
