// Screen tests wait for the fake core's answers with findBy/waitFor. The
// library's one-second default is too short when the whole suite shares a
// busy machine with builds; a real fault still fails, only later.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 5000 });
