// Choosing in a searchable picker of parties, ledgers or items, as a user does.
import { fireEvent, screen, within } from '@testing-library/react';

const named = (name: string) => (text: string) => text === name || text.startsWith(`${name} · `);

// Types `name` into the picker named `label` and takes its option once offered
// (in a large book the core answers the search after a pause).
export async function pickRecord(label: string, name: string): Promise<void> {
  const box = await screen.findByRole('combobox', { name: label });
  fireEvent.focus(box);
  fireEvent.change(box, { target: { value: name } });
  const list = await screen.findByRole('listbox', { name: label });
  fireEvent.mouseDown(await within(list).findByRole('option', { name: named(name) }, { timeout: 3000 }));
}

// The names the picker offers when opened with nothing typed.
export function offeredRecords(label: string): string[] {
  const box = screen.getByRole('combobox', { name: label });
  fireEvent.focus(box);
  const list = screen.queryByRole('listbox', { name: label });
  const names = list ? within(list).queryAllByRole('option').map((o) => o.textContent!.split(' · ')[0]) : [];
  fireEvent.blur(box);
  return names;
}
