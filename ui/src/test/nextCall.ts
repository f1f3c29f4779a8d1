// The next call of a mocked function, as an event a test can wait for: the
// mock answers that call with `answer`, and the promise gives its arguments.
// A test that waits so never depends on how quickly a busy machine gets to
// the call; if it never comes, the test's own time limit ends it.
import type { Mock } from 'vitest';

export function nextCall(mock: Mock, answer: (...args: unknown[]) => unknown): Promise<unknown[]> {
  return new Promise((called) => {
    mock.mockImplementationOnce((...args: unknown[]) => {
      called(args);
      return answer(...args);
    });
  });
}
