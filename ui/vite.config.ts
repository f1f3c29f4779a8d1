import { defineConfig } from 'vitest/config';

// The build output is embedded into the korva binary; nothing is served from
// disk. No inline scripts: the page runs under a strict content-security policy.
export default defineConfig({
  base: '/',
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
  },
  oxc: { jsx: { runtime: 'automatic' } },
  test: {
    environment: 'jsdom',
    // Local dates and times are checked as an Indian workstation sees them.
    env: { TZ: 'Asia/Kolkata' },
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    // Screen tests render whole forms; on a loaded machine 5 s is too tight.
    testTimeout: 20000,
    // A file per core: vitest's default leaves one core to its own process,
    // which waits on the workers, so a two-core machine ran one file at a time.
    maxWorkers: '100%',
  },
});
