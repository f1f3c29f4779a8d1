// The tabs whose subsystems have not arrived yet, each shown by the
// Placeholder with the props its screen will take; a subsystem that arrives
// moves its tabs from here into its own screens.tsx. Every subsystem has
// arrived, so none is left.
import type { ScreenTable } from './screenTable';

export const placeholderScreens: ScreenTable = {};
