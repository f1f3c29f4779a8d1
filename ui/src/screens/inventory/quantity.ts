import { formatQuantity } from '../../shell/format';

// A quantity as these screens show and export it: a plain number, without
// the trailing zeros of its thousandths ("2.01", "3", "-0.5").
export function plainQuantity(milli: number): string {
  const text = formatQuantity(milli);
  return text.includes('.') ? text.replace(/0+$/, '').replace(/\.$/, '') : text;
}
