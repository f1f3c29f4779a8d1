// The tabs whose subsystems have not arrived yet. Each shows the placeholder,
// already given the props its screen will take; a subsystem that arrives
// moves its tabs from here into its own screens.tsx.
import { Placeholder } from './Placeholder';
import type { ScreenDefinition, ScreenProps, ScreenTable } from './screenTable';

// A placeholder with a fixed title and, optionally, props worked out from the tab.
function placeholder(title: string, props: (p: ScreenProps) => Record<string, unknown> = () => ({}), fresh = false): ScreenDefinition {
  return { render: (p) => <Placeholder title={title} {...props(p)} />, fresh };
}

export const placeholderScreens: ScreenTable = {
  'ecommerce-import': placeholder('Marketplace Import & Mapping'),
  amazon: placeholder('Amazon'),
  flipkart: placeholder('Flipkart'),
};
