import { type CSSProperties, useEffect, useState } from "react";
import { moodEmoji } from "./growth";
import type { SkinImage } from "./skins";

export { moodEmoji };

// Colour emoji fonts first: the web view's default sans-serif has monochrome smileys of its own,
// which it would otherwise pick and draw in the text colour.
export const emojiFontFamily = '"Noto Color Emoji", "Segoe UI Emoji", "Apple Color Emoji", sans-serif';

export interface PetSpriteProps {
  image: SkinImage | null;
  size: number;
  mood: number;
  animating?: boolean;
}

function EmojiSprite({ size, mood }: { size: number; mood: number }) {
  return (
    <div
      data-testid="pet-sprite"
      style={{
        width: size,
        height: size,
        borderRadius: "50%",
        background: "transparent",
        border: "none",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        fontSize: size * 0.44,
        fontFamily: emojiFontFamily,
        lineHeight: 1,
        transition: "all 0.4s ease",
      }}
    >
      {moodEmoji(mood)}
    </div>
  );
}

function imageStyle(size: number, radius: string): CSSProperties {
  return { width: size, height: size, objectFit: "contain", imageRendering: "pixelated", borderRadius: radius, display: "block" };
}

/** The frame index of a sequence; a single frame, or a sprite that is not animating, keeps no timer. */
function useFrameIndex(image: SkinImage | null, animating: boolean): number {
  const [index, setIndex] = useState(0);
  const count = image?.type === "sequence" ? image.frames.length : 0;
  useEffect(() => {
    if (!image || image.type !== "sequence" || count <= 1 || !animating) return;
    const timer = window.setInterval(() => setIndex((i) => (i + 1) % count), image.frameInterval);
    return () => window.clearInterval(timer);
  }, [image, animating, count]);
  return index;
}

/** The pet: the mood emoji, or the custom image for the state being shown. */
export function PetSprite({ image, size, mood, animating = true }: PetSpriteProps) {
  const index = useFrameIndex(image, animating);
  // An image the engine cannot decode would show as a broken picture; the emoji stands in.
  const [broken, setBroken] = useState<string | null>(null);
  const src = !image ? undefined : image.type === "static" || image.type === "gif" ? image.src : image.frames[index];
  if (!image || (src !== undefined && broken === src)) return <EmojiSprite size={size} mood={mood} />;
  const onError = () => setBroken(src ?? null);

  if (image.type === "static" || image.type === "gif") {
    return (
      <img
        data-testid="pet-sprite"
        src={image.src}
        alt="Pebblo"
        draggable={false}
        onError={onError}
        style={imageStyle(size, image.type === "gif" ? "12px" : "50%")}
      />
    );
  }
  if (src === undefined) return null;
  return (
    <img
      data-testid="pet-sprite"
      src={src}
      alt={`Pebblo帧 ${index + 1}`}
      draggable={false}
      onError={onError}
      style={imageStyle(size, "12px")}
    />
  );
}
