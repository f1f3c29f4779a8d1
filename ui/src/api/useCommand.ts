// The one way a screen or context reads from the core: run a call when its
// inputs change (and on reload), and keep its answer, its error and whether a
// request is out.
//
// Only the answer to the latest request applies. An answer that arrives after
// a newer request was made, after the inputs changed, or after the component
// has gone is dropped, so a slow answer for a company, role or period that is
// no longer current never replaces the current one.
//
// A call of null means "nothing to ask" (no company open, nothing picked):
// the data is cleared and any answer still on its way is dropped.
//
// The data and the error stay until the next answer replaces them: a failed
// reload keeps the rows already shown, and a success clears the error.
import { useCallback, useEffect, useRef, useState, type DependencyList } from 'react';

export interface CommandState<T> {
  data: T | undefined;
  error: string | null;
  loading: boolean;
  reload: () => Promise<void>;
}

export interface CommandOptions {
  // Told each error text as it arrives, for screens that show the errors of
  // their loads and their actions on one line.
  onError?: (message: string) => void;
}

export function useCommand<T>(call: (() => Promise<T>) | null, deps: DependencyList, options: CommandOptions = {}): CommandState<T> {
  const [state, setState] = useState<{ data: T | undefined; error: string | null; loading: boolean }>(() => ({
    data: undefined,
    error: null,
    loading: call !== null,
  }));
  const latest = useRef(0);
  // The call and the error listener of the latest render: they may be new
  // closures each time, but only `deps` decide when to ask again.
  const callRef = useRef(call);
  callRef.current = call;
  const onErrorRef = useRef(options.onError);
  onErrorRef.current = options.onError;

  const run = useCallback(async () => {
    const mine = ++latest.current;
    const current = callRef.current;
    if (current === null) {
      setState({ data: undefined, error: null, loading: false });
      return;
    }
    setState((s) => (s.loading ? s : { ...s, loading: true }));
    try {
      const data = await current();
      if (mine === latest.current) setState({ data, error: null, loading: false });
    } catch (e) {
      if (mine !== latest.current) return;
      const message = String(e);
      setState((s) => ({ data: s.data, error: message, loading: false }));
      onErrorRef.current?.(message);
    }
  }, []);

  useEffect(() => {
    void run();
    return () => {
      // Whatever is still on its way belongs to inputs that are gone.
      latest.current++;
    };
    // The caller's deps decide when to ask again.
  }, deps);

  return { ...state, reload: run };
}
