// A role as people read it: the built-in roles and custom role ids are
// upper-case codes ("SALES_USER"); shown, they are words ("Sales User").
export function roleLabel(role: string | null | undefined): string {
  if (!role) return '';
  return role
    .split('_')
    .filter((word) => word !== '')
    .map((word) => word.charAt(0) + word.slice(1).toLowerCase())
    .join(' ');
}
