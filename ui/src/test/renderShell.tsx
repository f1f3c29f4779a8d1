// The shell inside its providers, as the root mounts it, for component tests;
// with an optional stand-in voucher form that registers its unsaved state the
// way the real forms do. The areas' screens are registered as the root does.
import { render } from '@testing-library/react';
import { useState } from 'react';
import '../screens/register';
import { AppShell } from '../shell/AppShell';
import { AppDataProvider } from '../shell/contexts/AppDataContext';
import { PermissionsProvider } from '../shell/contexts/PermissionsContext';
import { SessionProvider } from '../shell/contexts/SessionContext';
import { useVoucherFormRegistration, VoucherEntryProvider, VoucherWorkspaceProvider } from '../shell/contexts/VoucherContexts';

export interface FakeForm {
  onSaveDraft?: () => Promise<boolean>;
}

// A text field; typing in it makes the form dirty.
function FakeVoucherForm({ onSaveDraft }: FakeForm) {
  const [text, setText] = useState('');
  useVoucherFormRegistration(true, { isDirty: text !== '', onSaveDraft });
  return <input aria-label="Narration" value={text} onChange={(event) => setText(event.target.value)} />;
}

export function renderShell(initialItemId: string | null, options: { form?: FakeForm; onSwitchCompany?: () => void } = {}) {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <VoucherEntryProvider>
            <VoucherWorkspaceProvider>
              {options.form && <FakeVoucherForm {...options.form} />}
              <AppShell initialItemId={initialItemId} onSwitchCompany={options.onSwitchCompany ?? (() => {})} />
            </VoucherWorkspaceProvider>
          </VoucherEntryProvider>
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}
