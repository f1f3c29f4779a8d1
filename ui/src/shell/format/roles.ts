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

// A role record as people read it: a built-in role's code in words, a custom
// role by the name its maker gave it.
export function roleRecordLabel(role: { name: string; is_builtin: boolean }): string {
  return role.is_builtin ? roleLabel(role.name) : role.name;
}
