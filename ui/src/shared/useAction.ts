// A screen's actions on the core and its one error line: an action runs with
// `busy` set (and `what` naming it, for a screen that words its buttons by
// the action running), and its failure becomes the error line. Loads go
// through useCommand; this is for what the user sets off.
//
// By default an action starts by clearing the error line. A screen whose line
// keeps the last refusal until the next one says `clearsError: false` (and
// clears the line itself where an action should).
import { useState } from 'react';

export interface ActionOptions {
  // The error line's text for a failure; String(e) unless the screen words it otherwise.
  errorText?: (e: unknown) => string;
  clearsError?: boolean;
}

export interface Actions<Tag> {
  error: string | null;
  setError: (text: string | null) => void;
  busy: boolean;
  what: Tag | null; // the action running, null when none
  run: (action: () => Promise<void>, what?: Tag) => Promise<void>;
}

export function useAction<Tag = true>(options: ActionOptions = {}): Actions<Tag> {
  const [error, setError] = useState<string | null>(null);
  const [what, setWhat] = useState<Tag | null>(null);
  const { errorText = String, clearsError = true } = options;

  const run = async (action: () => Promise<void>, running?: Tag) => {
    if (clearsError) setError(null);
    setWhat(running ?? (true as Tag));
    try {
      await action();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setWhat(null);
    }
  };

  return { error, setError, busy: what !== null, what, run };
}
