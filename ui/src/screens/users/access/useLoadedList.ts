// A list read from the core when the tab opens and again on demand. An answer
// that arrives after a newer request, or after the tab has gone, is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';

export function useLoadedList<T>(load: () => Promise<T[]>, onError: (message: string) => void) {
  const [rows, setRows] = useState<T[]>([]);
  const [loaded, setLoaded] = useState(false);
  const request = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++request.current;
    try {
      const list = await load();
      if (mine !== request.current) return;
      setRows(list);
      setLoaded(true);
    } catch (e) {
      if (mine === request.current) onError(String(e));
    }
  }, [load, onError]);
  useEffect(() => {
    void reload();
    return () => {
      request.current++;
    };
  }, [reload]);
  return { rows, loaded, reload };
}
