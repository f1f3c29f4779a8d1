// A table of screens whose code loads when one of them is first shown: the
// first screen (the start-up gates, the shell, the dashboard) then loads
// without the PDF writer, the reports, the tax and the settings screens.
// The tabs and whether each starts afresh are known at once (the shell asks
// before drawing); the table itself comes with the area's code.
import { Suspense, use, type ReactNode } from 'react';
import type { ScreenProps, ScreenTable } from '../shell/screens/screenTable';

export type TabList = Readonly<Record<string, { fresh?: boolean }>>;

function LoadedScreen({ table, tab, props }: { table: Promise<ScreenTable>; tab: string; props: ScreenProps }): ReactNode {
  const screen = use(table)[tab];
  return screen ? screen.render(props) : null;
}

const loaders: (() => Promise<ScreenTable>)[] = [];

export function onDemand(load: () => Promise<ScreenTable>, tabs: TabList): ScreenTable {
  let table: Promise<ScreenTable> | undefined;
  let loaded: ScreenTable | undefined;
  // Once a screen was drawn while the code loaded, the area's screens keep
  // that shape (a Suspense around the screen): drawn bare after the load, a
  // screen on display would be mounted afresh and lose its state.
  let drawnWhileLoading = false;
  const loading = () => (table ??= load().then((t) => (loaded = t)));
  loaders.push(loading);
  return Object.fromEntries(
    Object.entries(tabs).map(([tab, { fresh }]) => [
      tab,
      {
        ...(fresh ? { fresh } : {}),
        // As the area's own table draws it, once its code is here.
        render: (props: ScreenProps) => {
          if (loaded && !drawnWhileLoading) return loaded[tab]?.render(props) ?? null;
          drawnWhileLoading = true;
          return (
            <Suspense fallback={<p className="muted">Loading…</p>}>
              <LoadedScreen table={loading()} tab={tab} props={props} />
            </Suspense>
          );
        },
      },
    ]),
  );
}

// Loads the code of every area registered so far (the UI's unit tests draw
// screens without waiting for it).
export function loadAllOnDemand(): Promise<unknown> {
  return Promise.all(loaders.map((load) => load()));
}
