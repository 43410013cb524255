const later = "rgba(17,24,39,0.14)";

export function StepDots({ step, color }: { step: number; color: string }) {
  return (
    <div role="img" aria-label={`当前第 ${step + 1} 步，共 3 步`} style={{ display: "flex", gap: 8, marginBottom: 20 }}>
      {[0, 1, 2].map((i) => (
        <span
          key={i}
          data-dot=""
          style={{
            height: 8,
            width: i === step ? 26 : 8,
            borderRadius: 4,
            background: i <= step ? color : later,
            transition: "width 220ms, background 220ms",
          }}
        />
      ))}
    </div>
  );
}
