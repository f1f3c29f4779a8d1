import { describe, expect, it } from 'vitest';
import { restoreProgressText } from './restoreRun';

describe('restoreProgressText', () => {
  it('tells each step of a restore in words', () => {
    const at = (step: string, done = 0, total = 0) => restoreProgressText({ step, done_bytes: done, total_bytes: total });
    expect(at('SAFETY_BACKUP')).toBe('Saving a safety backup of the current data...');
    expect(at('COPYING', 0, 0)).toMatch(/^Copying the backup: /);
    expect(at('COPYING', 512, 2048)).not.toBe(at('COPYING', 1024, 2048));
    expect(at('KEPT_FIGURES')).toBe("Checking the restored books' totals...");
    expect(at('INSTALLING')).toBe('Putting the restored files in place...');
    expect(at('SOMETHING_NEW')).toBe('Restoring...');
  });
});
