// Placeholder for the pet; its window is transparent, so only the badge shows on the desktop.
export function PetView() {
  return (
    <main
      data-testid="pet-view"
      style={{ height: "100%", display: "flex", alignItems: "center", justifyContent: "center" }}
    >
      <span
        style={{
          padding: "6px 14px",
          borderRadius: 999,
          background: "#5b5bd6",
          color: "#ffffff",
          fontSize: 14,
        }}
      >
        Pebblo
      </span>
    </main>
  );
}
