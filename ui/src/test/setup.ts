// Screen tests wait for the fake core's answers with findBy/waitFor: for
// the event, which comes as soon as the machine gets to it. How long that is
// depends on the machine's load, not on the code, so the waits run as long
// as the test itself may (vite.config.ts: 20 s) rather than a time that
// holds only on a quiet machine; a real fault still fails, only later. A
// test never names a shorter wait of its own for something that will come.
import { configure } from '@testing-library/react';
import { beforeAll } from 'vitest';
import { loadAllOnDemand } from '../screens/onDemand';

configure({ asyncUtilTimeout: 15_000 });

// Screens whose code loads on demand are drawn at once in the tests, as the
// screen tests expect: the areas that the test file registered load first.
beforeAll(() => loadAllOnDemand());
