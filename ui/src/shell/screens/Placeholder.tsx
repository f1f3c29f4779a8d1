// The screen of a tab whose subsystem has not arrived yet. It already receives
// the props its screen will take, so the wiring is in place before the screen.
type PlaceholderProps = { title: string } & Record<string, unknown>;

export function Placeholder({ title }: PlaceholderProps) {
  return (
    <div className="placeholder-screen">
      <h1>{title}</h1>
      <p className="muted">{title} — coming soon</p>
    </div>
  );
}
