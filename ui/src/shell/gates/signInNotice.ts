// A line for the sign-in page to show once: what ended the session (a
// restore signs everybody out). It is left in the tab's session storage, so
// the page that asked for it can go while the sign-in page draws it.
import { leaveForOnce, takeOnce } from '../storage';

const key = 'korva.sign-in-notice';

export function leaveSignInNotice(text: string): void {
  leaveForOnce(key, text);
}

export function takeSignInNotice(): string | null {
  return takeOnce(key);
}
