export function AccessRestricted() {
  return (
    <div className="access-restricted">
      <section className="card" role="alert">
        <h2>Access Restricted</h2>
        <p>You do not have permission to access this section.</p>
      </section>
    </div>
  );
}
