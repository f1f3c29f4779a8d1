// Screen tests wait for the fake core's answers with findBy/waitFor. The
// library's one-second default is too short when the whole suite shares a
// busy machine with builds; a real fault still fails, only later.
import { configure } from '@testing-library/react';
import { beforeAll } from 'vitest';
import { loadAllOnDemand } from '../screens/onDemand';

configure({ asyncUtilTimeout: 5000 });

// Screens whose code loads on demand are drawn at once in the tests, as the
// screen tests expect: the areas that the test file registered load first.
beforeAll(() => loadAllOnDemand());
