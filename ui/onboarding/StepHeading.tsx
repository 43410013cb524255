/** The eyebrow, title and paragraph every step opens with. */
export function StepHeading({ eyebrow, title, text }: { eyebrow: string; title: string; text: string }) {
  return (
    <>
      <div style={{ fontSize: 12, color: "#8a93a3", fontWeight: 600, letterSpacing: 0.4 }}>{eyebrow}</div>
      <h1 style={{ fontSize: 26, fontWeight: 700, lineHeight: 1.3, margin: "6px 0 8px" }}>{title}</h1>
      <p style={{ fontSize: 14, lineHeight: 1.7, color: "#626b7a" }}>{text}</p>
    </>
  );
}
