import { fireEvent, waitFor } from '@testing-library/react';

// A screen listens for keys on the window from an effect, which on a loaded
// machine can run a little after the screen is first drawn, so a key pressed
// at once may reach no listener. The key is pressed again until `done`, the
// check of what it does, passes.
export async function pressUntil(key: string, done: () => void, target: Window | Element = window): Promise<void> {
  await waitFor(() => {
    fireEvent.keyDown(target, { key });
    done();
  });
}
