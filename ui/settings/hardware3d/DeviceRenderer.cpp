/*
 * Draws a device model with Filament into an offscreen target and hands the picture back as a
 * QImage. setScene() turns the parts into GPU objects, resize() makes the swap chain and target
 * without which no frame starts, and the setters for camera, values and glow mark the scene dirty.
 * pumpFrame() draws a dirty scene and, on a later call, collects the pixels that Filament has read
 * back meanwhile; renderWithin() repeats that under a time limit. Renderers share one counted
 * engine, and installRenderer() registers the factory that creates them.
 */
#include "ui/settings/hardware3d/DeviceRenderer.h"
#include "ui/settings/hardware3d/DeviceMeshes.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/IndirectLight.h>
#include <filament/LightManager.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/RenderTarget.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <geometry/SurfaceOrientation.h>
#include <image/KtxBundle.h>
#include <image/KtxUtility.h>
#include <utils/EntityManager.h>

#include <QFile>
#include <QGuiApplication>

#include <cmath>
#include <cstring>
#include <mutex>

// Q_INIT_RESOURCE declares a function of its own and must not be used inside a namespace, so this
// stands before hw3d opens.
static void initHardware3dResources()
{
#if MORVELLAN_HW3D_MATERIAL
    Q_INIT_RESOURCE(hardware3d);
#endif
}

namespace hw3d {

using namespace filament;
using namespace filament::math;

namespace {

// ---------------------------------------------------------------- the engine share

struct EngineShare
{
    std::mutex mutex;
    Engine* engine = nullptr;
    int users = 0;
    // Set once no backend could be created; from then on acquireEngine() returns null without
    // trying again.
    bool failed = false;
};

EngineShare& share()
{
    static EngineShare s;
    return s;
}

// Returns the shared engine, creating it for the first user, or null. Each non-null result must be
// matched by one releaseEngine().
Engine* acquireEngine()
{
    EngineShare& s = share();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.failed)
        return nullptr;
    if (s.engine) {
        ++s.users;
        return s.engine;
    }
    // OpenGL is what the system's filament draws with here; Vulkan only when asked.
    std::vector<backend::Backend> order {backend::Backend::OPENGL};
    // Asking for Vulkan still falls back to OpenGL, while asking for Metal tries nothing else.
    // Other values leave the OpenGL default.
    if (qEnvironmentVariable("MORVELLAN_HW_3D_BACKEND").toLower() == QLatin1String("vulkan"))
        order = {backend::Backend::VULKAN, backend::Backend::OPENGL};
    else if (qEnvironmentVariable("MORVELLAN_HW_3D_BACKEND").toLower() == QLatin1String("metal"))
        order = {backend::Backend::METAL};
    for (const backend::Backend backend : order) {
        Engine* engine = nullptr;
        // An exception counts like a null result, so the loop goes on to the next backend.
        try {
            engine = Engine::create(backend);
        } catch (...) {
            engine = nullptr;
        }
        if (engine) {
            s.engine = engine;
            s.users = 1;
            return engine;
        }
    }
    s.failed = true;
    return nullptr;
}

// The last user destroys the engine, so a renderer must have destroyed its own Filament objects
// before it calls this. A later acquireEngine() creates a new engine.
void releaseEngine()
{
    EngineShare& s = share();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.users > 0 && --s.users == 0 && s.engine) {
        Engine::destroy(&s.engine);
        s.engine = nullptr;
    }
}

// One interleaved vertex: 12 bytes of position, 16 of tangent frame and 8 of texture coordinates.
struct Vertex
{
    float3 position;
    quatf tangents;
    float2 uv;
};
// uploadPart() writes the offsets 0, 12 and 28 and the stride 36 by hand; padding or a new field
// would make them wrong.
static_assert(sizeof(Vertex) == 36);

// Filament calls this when it has finished with an upload. It pairs with plain ::operator new, so
// buffers passed with it must be allocated that way.
void freeBuffer(void* buffer, size_t, void*) { ::operator delete(buffer); }

// Filament reads upload data after the call that hands it over has returned, so a local vector
// cannot be passed directly. The copy belongs to the caller until freeBuffer() takes it.
void* copyOut(const void* data, size_t size)
{
    void* out = ::operator new(size);
    std::memcpy(out, data, size);
    return out;
}

// The GPU objects of one part, destroyed together in clearScene(). labelTexture is null when the
// part uses the shared blank label. position is the place at rest, from which faders and knobs are
// moved, so repeated moves do not add up.
struct UploadedPart
{
    utils::Entity entity;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    MaterialInstance* materialInstance = nullptr;
    Texture* labelTexture = nullptr;
    hwpage::Part3D part;
    float3 position;
};

} // namespace

// ---------------------------------------------------------------- the renderer

struct DeviceRenderer::Impl
{
    // Null when no engine could be had; then none of the other Filament objects exist.
    Engine* engine = nullptr;
    SwapChain* swapChain = nullptr;
    // The view draws into its own target with alpha (a window system's
    // offscreen surface may have none); the swap chain only paces frames.
    Texture* colour = nullptr;
    Texture* depth = nullptr;
    RenderTarget* target = nullptr;
    filament::Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    View* view = nullptr;
    Camera* camera = nullptr;
    utils::Entity cameraEntity;
    utils::Entity sunEntity;
    Material* material = nullptr;
    Texture* iblTexture = nullptr;
    IndirectLight* indirectLight = nullptr;
    Texture* blankLabel = nullptr;
    std::vector<UploadedPart> instances;
    // Maps a control to indices into instances, so the two are cleared together.
    std::map<int, std::vector<int>> controlParts;
    float mmPerUnit = 0.47f;
    // In layout units; its centre becomes the world's origin.
    QRectF bounds;
    QList<hwpage::Part3D> parts;
    QList<float> controlTops;
    QList<QRectF> controlRects;
    int width = 0;
    int height = 0;
    double azimuth = -10;
    double elevation = 48;
    // Set when something has changed since the last frame was started.
    bool dirty = true;
    // True from submitting a frame until its pixels are collected or dropped. One frame at a time
    // is allowed, because there is a single pixel buffer.
    bool inFlight = false;
    filament::Renderer::ClearOptions clear;

    // The target goes before the textures attached to it. The pointers are reset, so a second call
    // does nothing.
    void destroyTarget()
    {
        if (target)
            engine->destroy(target);
        if (colour)
            engine->destroy(colour);
        if (depth)
            engine->destroy(depth);
        target = nullptr;
        colour = nullptr;
        depth = nullptr;
    }
    // Set by the readback callback and polled in pumpFrame().
    std::atomic<bool> readbackDone {false};
    // Filament writes here while a frame is in flight, so it must not be resized or freed before
    // the readback ends.
    std::vector<uint8_t> pixels;
    // Restarted before each attempt to draw, so the reported time includes the wait until a later
    // pumpFrame() collects the picture.
    QElapsedTimer frameClock;

    // Needs an image that is not empty, since the level count takes a logarithm of its size. The
    // caller owns the texture.
    Texture* textureFromImage(const QImage& source)
    {
        const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
        const int w = image.width(), h = image.height();
        // A full mipmap chain: 256 x 64 gives log2(256) + 1 = 9 levels, 1 x 1 gives 1.
        const size_t levels = size_t(std::floor(std::log2(std::max(w, h)))) + 1;
        // The sRGB format makes sampling return linear colour, which matches the base colour
        // converted by srgbToLinear().
        Texture* texture = Texture::Builder()
                               .width(uint32_t(w))
                               .height(uint32_t(h))
                               .levels(uint8_t(levels))
                               .sampler(Texture::Sampler::SAMPLER_2D)
                               .format(Texture::InternalFormat::SRGB8_A8)
                               .usage(Texture::Usage::DEFAULT | Texture::Usage::COLOR_ATTACHMENT)
                               .build(*engine);
        std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
        // Copied row by row, since a QImage row may be longer than its pixels while the upload
        // expects them tightly packed.
        for (int y = 0; y < h; ++y)
            std::memcpy(bytes.data() + size_t(y) * size_t(w) * 4, image.constScanLine(y), size_t(w) * 4);
        texture->setImage(*engine, 0,
                          Texture::PixelBufferDescriptor(copyOut(bytes.data(), bytes.size()), bytes.size(),
                                                         Texture::Format::RGBA, Texture::Type::UBYTE, 1, 0, 0, 0,
                                                         freeBuffer));
        if (levels > 1)
            texture->generateMipmaps(*engine);
        return texture;
    }

    // Layout x becomes world x and layout y, which grows downward, becomes world z, toward a
    // camera at azimuth 0. At 0.47 mm per unit, a point 100 units right of the centre lands at x =
    // 0.047 m.
    float3 layoutToWorld(const QPointF& p, float elevationMm) const
    {
        const float m = mmPerUnit / 1000.0f;
        return {float((p.x() - bounds.center().x()) * m), elevationMm / 1000.0f, float((p.y() - bounds.center().y()) * m)};
    }

    // Places the camera on a sphere round the model from the orbit angles, the view's aspect and
    // the size of the scene. It must run again when one of these changes, as resize(), setOrbit()
    // and setScene() do.
    void updateCamera()
    {
        if (!camera)
            return;
        const double m = mmPerUnit / 1000.0;
        const double W = bounds.width() * m, D = bounds.height() * m;
        // The highest point in metres, at least 3 cm. For an upright part the height of its
        // rectangle counts, because that side stands vertically.
        double top = 0.03;
        for (const hwpage::Part3D& p : parts)
            top = std::max(top, p.upright ? (p.rect.height() * mmPerUnit + p.base) / 1000.0 : (p.base + p.height) / 1000.0);
        const double r = 0.5 * std::sqrt(W * W + D * D + top * top);
        const double aspect = height > 0 ? double(width) / height : 1.5;
        // 0.244346095 is 14 degrees in radians, half of the 28 degree field of view set below; the
        // two must change together.
        const double t = std::tan(0.244346095);
        // The tighter of width and height sets the distance. With r = 0.1 and aspect 1.5 the width
        // does: 0.1 / (0.2493 * 1.5 * 0.56) * 0.8 is about 0.38 m.
        const double distance = r / std::min(t * aspect * 0.56, t) * 0.8;
        const double3 target {0, std::max(top * 0.42, 0.012), 0};
        // Azimuth 0 looks from the front, at +z, and positive angles move the eye toward +x.
        // Elevation is measured up from the level of the target.
        const double th = azimuth * M_PI / 180.0, ph = elevation * M_PI / 180.0;
        const double3 eye {distance * std::sin(th) * std::cos(ph), target.y + distance * std::sin(ph),
                           distance * std::cos(th) * std::cos(ph)};
        camera->setProjection(28.0, aspect, 0.01, 10.0, Camera::Fov::VERTICAL);
        camera->lookAt(eye, target, double3 {0, 1, 0});
    }

    // Builds the mesh of one part, hands it to Filament and adds it to the scene at rest. It reads
    // mmPerUnit and bounds and needs the material and the blank label, so setScene() stores the
    // former first and returns early when the renderer is not ready.
    void uploadPart(const hwpage::Part3D& P)
    {
        const float s = mmPerUnit / 1000.0f;
        const float hx = float(P.rect.width()) * s * 0.5f, hz = float(P.rect.height()) * s * 0.5f;
        const float H = P.height / 1000.0f, bevel = P.bevel / 1000.0f;
        MeshData mesh;
        // The box is built round its centre and lifted by half its height, so that like the
        // cylinder it stands on y = 0.
        if (P.shape == 0) {
            buildRoundedBox(mesh, hx, H / 2, hz, bevel);
            for (float3& p : mesh.positions)
                p.y += H / 2;
        } else {
            buildCylinder(mesh, std::min(hx, hz), H, bevel, P.ridges, P.ridgeDepth, P.taper);
        }
        // A skipped part gets no instance, which is why controlParts holds indices into instances
        // and not into parts.
        if (mesh.positions.empty() || mesh.indices.empty())
            return;
        const size_t count = mesh.positions.size();
        std::vector<quatf> quats(count);
        // Filament takes a tangent frame as a quaternion instead of a plain normal, so the normals
        // are converted here.
        geometry::SurfaceOrientation* orientation =
            geometry::SurfaceOrientation::Builder().vertexCount(count).normals(mesh.normals.data()).build();
        if (orientation) {
            orientation->getQuats(quats.data(), count);
            delete orientation;
        }
        auto* vertices = static_cast<Vertex*>(::operator new(sizeof(Vertex) * count));
        for (size_t i = 0; i < count; ++i)
            vertices[i] = {mesh.positions[i], quats[i], mesh.uvs[i]};
        VertexBuffer* vb = VertexBuffer::Builder()
                               .vertexCount(uint32_t(count))
                               .bufferCount(1)
                               .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3, 0, 36)
                               .attribute(VertexAttribute::TANGENTS, 0, VertexBuffer::AttributeType::FLOAT4, 12, 36)
                               .attribute(VertexAttribute::UV0, 0, VertexBuffer::AttributeType::FLOAT2, 28, 36)
                               .build(*engine);
        // Ownership of the vertices passes to Filament, which frees them through freeBuffer().
        vb->setBufferAt(*engine, 0, VertexBuffer::BufferDescriptor(vertices, sizeof(Vertex) * count, freeBuffer));
        IndexBuffer* ib = IndexBuffer::Builder()
                              .indexCount(uint32_t(mesh.indices.size()))
                              .bufferType(IndexBuffer::IndexType::UINT)
                              .build(*engine);
        ib->setBuffer(*engine, IndexBuffer::BufferDescriptor(copyOut(mesh.indices.data(), mesh.indices.size() * 4),
                                                             mesh.indices.size() * 4, freeBuffer));
        // Each part has its own material instance, so that one control can glow without the
        // others.
        MaterialInstance* mi = material->createInstance();
        mi->setParameter("baseColor", srgbToLinear(P.color));
        mi->setParameter("metallic", P.metallic);
        mi->setParameter("roughness", P.roughness);
        mi->setParameter("clearCoat", P.clearCoat);
        // A new scene starts without glow and with its parts at rest, so levels and values must be
        // set again after setScene().
        mi->setParameter("emissive", float3 {0, 0, 0});
        TextureSampler sampler(TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR, TextureSampler::MagFilter::LINEAR,
                               TextureSampler::WrapMode::CLAMP_TO_EDGE);
        sampler.setAnisotropy(8);
        Texture* own = nullptr;
        // A part without a label still binds a texture, the shared blank one, with amount 0. own
        // stays null, which keeps clearScene() from destroying the shared texture.
        if (P.label.isNull()) {
            mi->setParameter("label", blankLabel, sampler);
            mi->setParameter("labelAmount", 0.0f);
        } else {
            own = textureFromImage(P.label);
            mi->setParameter("label", own, sampler);
            mi->setParameter("labelAmount", 1.0f);
        }
        // The bounds are in the part's own space, before its transform, so moving a fader or
        // turning a knob needs no new box. The cylinder's radius is the smaller half side, as in
        // the mesh.
        const float mxz = std::min(hx, hz);
        const Box box = P.shape == 1 ? Box().set(float3 {-mxz, 0, -mxz}, float3 {mxz, H, mxz})
                                     : Box().set(float3 {-hx, 0, -hz}, float3 {hx, H, hz});
        const utils::Entity entity = utils::EntityManager::get().create();
        RenderableManager::Builder(1)
            .boundingBox(box)
            .material(0, mi)
            .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, vb, ib)
            .castShadows(true)
            .receiveShadows(true)
            .build(*engine, entity);
        TransformManager& tm = engine->getTransformManager();
        tm.create(entity);
        float3 p;
        mat4f transform;
        // A quarter turn about x brings the top face round to the front and the lower edge of the
        // rectangle to the bottom. The centre is lifted by half the height: 40 units at 0.47 mm
        // with a base of 2 mm give 9.4 + 2 = 11.4 mm.
        if (P.upright) {
            p = layoutToWorld(QPointF(P.rect.center().x(), P.uprightDepth), float(P.rect.height()) * mmPerUnit * 0.5f + P.base);
            transform = mat4f::translation(p) * mat4f::rotation(float(M_PI) / 2, float3 {1, 0, 0});
        } else {
            p = layoutToWorld(P.rect.center(), P.base);
            transform = mat4f::translation(p);
        }
        tm.setTransform(tm.getInstance(entity), transform);
        scene->addEntity(entity);
        // A negative control means the part follows no control. The size is the index this part is
        // about to get, so this must come before the push_back below.
        if (P.control >= 0)
            controlParts[P.control].push_back(int(instances.size()));
        instances.push_back({entity, vb, ib, mi, own, P, p});
    }
};

// Without an engine the object stays empty and isReady() is false. Otherwise everything
// independent of the view's size is made here; the swap chain and target wait for resize().
DeviceRenderer::DeviceRenderer()
    : d(std::make_unique<Impl>())
{
    d->engine = acquireEngine();
    if (!d->engine)
        return;
    Engine& engine = *d->engine;
    d->renderer = engine.createRenderer();
    d->scene = engine.createScene();
    d->view = engine.createView();
    d->cameraEntity = utils::EntityManager::get().create();
    d->camera = engine.createCamera(d->cameraEntity);
    // Aperture f/16, 1/125 s and ISO 100. The light intensities below are judged against this
    // exposure, so changing either alters the brightness of the picture.
    d->camera->setExposure(16.0f, 1.0f / 125.0f, 100.0f);
    d->view->setScene(d->scene);
    d->view->setCamera(d->camera);
    // Together with the clear colour of alpha 0, this keeps the background transparent in the
    // finished image.
    d->view->setBlendMode(View::BlendMode::TRANSLUCENT);
    d->view->setSampleCount(4);
    d->view->setAntiAliasing(View::AntiAliasing::FXAA);
    // Dithering would leave a faint alpha over the transparent background.
    d->view->setDithering(View::Dithering::NONE);
    // The radius is in metres: 1 cm, on the scale of caps and knobs.
    View::AmbientOcclusionOptions ao;
    ao.enabled = true;
    ao.radius = 0.01f;
    d->view->setAmbientOcclusionOptions(ao);
    View::BloomOptions bloom;
    bloom.enabled = true;
    d->view->setBloomOptions(bloom);
    filament::Renderer::ClearOptions clear;
    clear.clearColor = {0, 0, 0, 0};
    clear.clear = true;
    clear.discard = true;
    d->renderer->setClearOptions(clear);

    // Must run before the two files under :/hardware3d are opened. If the material is not found,
    // material stays null and isReady() is false.
    initHardware3dResources();
    QFile material(QStringLiteral(":/hardware3d/hw_device.filamat"));
    if (material.open(QIODevice::ReadOnly)) {
        const QByteArray package = material.readAll();
        d->material = Material::Builder().package(package.constData(), size_t(package.size())).build(engine);
    }
    // The studio lighting: reflections and harmonics from the built-in KTX cube map.
    QFile studio(QStringLiteral(":/hardware3d/studio_ibl.ktx"));
    if (studio.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = studio.readAll();
        auto* bundle = new image::KtxBundle(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()));
        // Nine coefficients are three bands of harmonics, hence the 3 passed to irradiance(). They
        // must be read before createTexture() takes over the bundle.
        float3 sh[9] {};
        const bool harmonics = bundle->getSphericalHarmonics(sh);
        d->iblTexture = image::ktx::createTexture(&engine, bundle, false); // frees the bundle once uploaded
        if (d->iblTexture) {
            IndirectLight::Builder light;
            light.reflections(d->iblTexture).intensity(28000);
            if (harmonics)
                light.irradiance(3, sh);
            d->indirectLight = light.build(engine);
        }
    }
    if (d->indirectLight) {
        d->indirectLight->setRotation(mat3f::rotation(0.6f, float3 {0, 1, 0}));
        d->scene->setIndirectLight(d->indirectLight);
    }
    // The sun shines down, to the right and to the back, so shadows fall behind the parts on their
    // right.
    d->sunEntity = utils::EntityManager::get().create();
    LightManager::Builder(LightManager::Type::SUN)
        .color({1.0f, 0.97f, 0.92f})
        .intensity(40000)
        .direction({0.35f, -1.0f, -0.55f})
        .castShadows(true)
        .build(engine, d->sunEntity);
    d->scene->addEntity(d->sunEntity);
    if (d->material) {
        QImage blank(1, 1, QImage::Format_RGBA8888);
        blank.fill(Qt::transparent);
        d->blankLabel = d->textureFromImage(blank);
    }
}

// Destroys users before what they use: parts before the material, the view before its render
// target. The engine may live on for other renderers, so nothing may be left for it to clean up.
DeviceRenderer::~DeviceRenderer()
{
    if (!d->engine)
        return;
    Engine& engine = *d->engine;
    // The readback callback holds a pointer to Impl and the frame writes into pixels, so both must
    // outlive it.
    if (d->inFlight) {
        engine.flushAndWait();
    }
    clearScene();
    if (d->blankLabel)
        engine.destroy(d->blankLabel);
    engine.getLightManager().destroy(d->sunEntity);
    utils::EntityManager::get().destroy(d->sunEntity);
    if (d->indirectLight)
        engine.destroy(d->indirectLight);
    if (d->iblTexture)
        engine.destroy(d->iblTexture);
    if (d->material)
        engine.destroy(d->material);
    engine.destroyCameraComponent(d->cameraEntity);
    utils::EntityManager::get().destroy(d->cameraEntity);
    engine.destroy(d->view);
    engine.destroy(d->scene);
    engine.destroy(d->renderer);
    d->destroyTarget();
    if (d->swapChain)
        engine.destroy(d->swapChain);
    // Lets the queued destruction finish before the share of the engine is given back.
    engine.flushAndWait();
    releaseEngine();
}

// An engine without its material does not count as ready, since no part could be drawn.
bool DeviceRenderer::isReady() const { return d->engine && d->material; }

// Busy means a change is still to be drawn or a picture still to be collected.
bool DeviceRenderer::isBusy() const { return isReady() && d->swapChain && (d->dirty || d->inFlight); }

// Names the backend in use, which can differ from the one asked for when Vulkan fell back to
// OpenGL.
QString DeviceRenderer::backendName() const
{
    if (!isReady())
        return QStringLiteral("none");
    switch (d->engine->getBackend()) {
    case backend::Backend::OPENGL:
        return QStringLiteral("OpenGL");
    case backend::Backend::VULKAN:
        return QStringLiteral("Vulkan");
    case backend::Backend::METAL:
        return QStringLiteral("Metal");
    default:
        return QStringLiteral("other");
    }
}

// Rebuilds everything that depends on the view's size. An empty or unchanged size is ignored, and
// m_image keeps the old picture until the next frame is collected.
void DeviceRenderer::resize(int width, int height)
{
    if (!isReady() || width <= 0 || height <= 0 || (width == d->width && height == d->height))
        return;
    Engine& engine = *d->engine;
    // The running frame still writes into pixels at the old size. It is waited for and then
    // dropped, before the buffer is reassigned.
    if (d->inFlight) {
        engine.flushAndWait();
        d->inFlight = false;
        d->readbackDone = false;
    }
    d->width = width;
    d->height = height;
    if (d->swapChain)
        engine.destroy(d->swapChain);
    // The view must let go of the old target before that is destroyed.
    d->view->setRenderTarget(nullptr);
    d->destroyTarget();
    d->swapChain = engine.createSwapChain(uint32_t(width), uint32_t(height),
                                          SwapChain::CONFIG_TRANSPARENT | SwapChain::CONFIG_READABLE);
    d->colour = Texture::Builder()
                    .width(uint32_t(width))
                    .height(uint32_t(height))
                    .levels(1)
                    .usage(Texture::Usage::COLOR_ATTACHMENT | Texture::Usage::SAMPLEABLE)
                    .format(Texture::InternalFormat::RGBA8)
                    .build(engine);
    d->depth = Texture::Builder()
                   .width(uint32_t(width))
                   .height(uint32_t(height))
                   .levels(1)
                   .usage(Texture::Usage::DEPTH_ATTACHMENT)
                   .format(Texture::InternalFormat::DEPTH24)
                   .build(engine);
    d->target = RenderTarget::Builder()
                    .texture(RenderTarget::AttachmentPoint::COLOR, d->colour)
                    .texture(RenderTarget::AttachmentPoint::DEPTH, d->depth)
                    .build(engine);
    d->view->setRenderTarget(d->target);
    d->view->setViewport({0, 0, uint32_t(width), uint32_t(height)});
    // Four bytes per pixel: 640 x 400 needs 1,024,000.
    d->pixels.assign(size_t(width) * size_t(height) * 4, 0);
    d->updateCamera();
    d->dirty = true;
}

// Angles are in degrees. They are stored even when the renderer is not ready.
void DeviceRenderer::setOrbit(double azimuth, double elevation)
{
    if (azimuth == d->azimuth && elevation == d->elevation)
        return;
    d->azimuth = azimuth;
    d->elevation = elevation;
    if (isReady())
        d->updateCamera();
    d->dirty = true;
}

void DeviceRenderer::setCamera(double azimuth, double elevation, QSize viewSize)
{
    resize(viewSize.width(), viewSize.height());
    setOrbit(azimuth, elevation);
}

// Removes each entity from the scene and destroys its renderable before the buffers and material
// instance that the renderable uses. The blank label is shared and stays.
void DeviceRenderer::clearScene()
{
    if (!d->engine)
        return;
    Engine& engine = *d->engine;
    for (UploadedPart& u : d->instances) {
        d->scene->remove(u.entity);
        engine.getRenderableManager().destroy(u.entity);
        engine.getTransformManager().destroy(u.entity);
        utils::EntityManager::get().destroy(u.entity);
        engine.destroy(u.vertexBuffer);
        engine.destroy(u.indexBuffer);
        engine.destroy(u.materialInstance);
        if (u.labelTexture)
            engine.destroy(u.labelTexture);
    }
    d->instances.clear();
    d->controlParts.clear();
}

// Replaces the whole model. The scale and bounds are stored before the parts are uploaded, because
// layoutToWorld() reads them.
void DeviceRenderer::setScene(const hwpage::Built3D& built)
{
    if (!isReady())
        return;
    clearScene();
    d->mmPerUnit = built.mmPerUnit;
    d->bounds = built.bounds;
    d->parts = built.parts;
    d->controlTops = built.controlTops;
    d->controlRects = built.controlRects;
    for (const hwpage::Part3D& part : built.parts)
        d->uploadPart(part);
    d->updateCamera();
    d->dirty = true;
}

// Does not wait for the GPU. One call can collect a finished frame and start the next; it returns
// true just when m_image was replaced.
bool DeviceRenderer::pumpFrame()
{
    if (!d->engine || !d->material || !d->swapChain)
        return false;
    bool changed = false;
    if (d->inFlight && d->readbackDone) {
        // The pixels of the translucent view are premultiplied by alpha, so the image format must
        // say so too.
        QImage frame(d->width, d->height, QImage::Format_RGBA8888_Premultiplied);
        const size_t row = size_t(d->width) * 4;
        // The system's filament hands the rows over top row first on OpenGL too.
        for (int i = 0; i < d->height; ++i)
            std::memcpy(frame.scanLine(i), d->pixels.data() + size_t(i) * row, row);
        m_image = frame;
        d->inFlight = false;
        d->readbackDone = false;
        m_lastFrameMs = double(d->frameClock.nsecsElapsed()) / 1e6;
        changed = true;
    }
    // A change made during a running frame leaves dirty set and is drawn once that frame has been
    // collected.
    if (d->dirty && !d->inFlight) {
        d->frameClock.restart();
        // Filament may decline a frame. dirty then stays set, and the next call tries again.
        if (d->renderer->beginFrame(d->swapChain)) {
            d->renderer->render(d->view);
            d->readbackDone = false;
            // Comes after render() so that it reads this frame's picture. The read is
            // asynchronous: the callback sets readbackDone later, and until then pixels and Impl
            // must stay where they are.
            d->renderer->readPixels(
                d->target, 0, 0, uint32_t(d->width), uint32_t(d->height),
                backend::PixelBufferDescriptor(
                    d->pixels.data(), d->pixels.size(), backend::PixelDataFormat::RGBA, backend::PixelDataType::UBYTE,
                    1, 0, 0, 0, [](void*, size_t, void* user) { static_cast<Impl*>(user)->readbackDone = true; },
                    d.get()));
            d->renderer->endFrame();
            d->inFlight = true;
            d->dirty = false;
        }
    }
    return changed;
}

// Pumps until a picture arrives, nothing is left to do or the time is up. The limit is checked
// between rounds, so a long GPU wait can overrun it, and a timeout of 0 draws nothing.
bool DeviceRenderer::renderWithin(int timeoutMs)
{
    if (!d->engine || !d->material || !d->swapChain)
        return false;
    // Without a picture yet, a frame is drawn even if nothing has changed.
    if (m_image.isNull())
        d->dirty = true;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (pumpFrame())
            return true;
        if (!d->inFlight && !d->dirty)
            return false;
        // Waits for the GPU so that the readback can finish and the next round can collect it.
        d->engine->flushAndWait();
    }
    return false;
}

// Unlike isBusy(), this is also true while no picture has been collected at all.
bool DeviceRenderer::frameDue() const
{
    return isReady() && d->swapChain && (d->dirty || d->inFlight || m_image.isNull());
}

// Returns the latest picture whatever renderWithin() reports: an older one after a timeout, or a
// null image if there has been none.
QImage DeviceRenderer::render(int budgetMs)
{
    renderWithin(budgetMs);
    return m_image;
}

// Maps a layout point at a height in millimetres to pixels of the size given to resize(), with the
// camera used for drawing.
QPointF DeviceRenderer::project(const QPointF& layoutPoint, float elevationMm) const
{
    if (!isReady() || d->width <= 0)
        return {};
    const float3 w = d->layoutToWorld(layoutPoint, elevationMm);
    const mat4 clip4 = d->camera->getProjectionMatrix() * mat4(d->camera->getViewMatrix());
    const double4 clip = clip4 * double4 {w.x, w.y, w.z, 1.0};
    if (std::abs(clip.w) < 1e-12)
        return {};
    // Clip coordinates run from -1 to 1 with y up, pixels from 0 with y down. In a 640 x 400 view,
    // (0, 0.5) becomes (320, 100).
    return {(clip.x / clip.w * 0.5 + 0.5) * d->width, (1 - (clip.y / clip.w * 0.5 + 0.5)) * d->height};
}

// Perspective turns the rectangle into a general quadrilateral, so its four corners are projected
// in order round the edge.
QPolygonF DeviceRenderer::projectRect(const QRectF& r, float elevationMm) const
{
    return QPolygonF({project(r.topLeft(), elevationMm), project(r.topRight(), elevationMm),
                      project(r.bottomRight(), elevationMm), project(r.bottomLeft(), elevationMm)});
}

int DeviceRenderer::projectedCount() const { return isReady() && d->width > 0 ? int(d->controlRects.size()) : 0; }

// The outline lies at the height of the control's top, not on the panel. An unknown control or a
// null rectangle gives an empty polygon. controlTops is read with the same index, so it needs an
// entry for each rectangle.
QPolygonF DeviceRenderer::outline(int control) const
{
    if (control < 0 || control >= d->controlRects.size() || d->controlRects[control].isNull())
        return {};
    return projectRect(d->controlRects[control], d->controlTops[control]);
}

void DeviceRenderer::setLevel(int control, double level, const QColor& colour)
{
    setGlow(control, float(level), colour);
}

// Both calls are made because each moves just the parts with its own kind of motion, 1 for faders
// and 2 for knobs.
void DeviceRenderer::setValue(int control, double value)
{
    setFaderValue(control, float(value));
    setKnobValue(control, float(value));
}

// Sets the cap's place from its position at rest, toward -z, the back. With value 0.5, travel 100
// and 0.47 mm per unit it stands 23.5 mm behind that position.
void DeviceRenderer::setFaderValue(int control, float value)
{
    const auto it = d->controlParts.find(control);
    // Without an engine no parts were uploaded, so this return also protects the use of the engine
    // below.
    if (it == d->controlParts.end())
        return;
    TransformManager& tm = d->engine->getTransformManager();
    for (int index : it->second) {
        const UploadedPart& u = d->instances[size_t(index)];
        if (u.part.motion == 1)
            tm.setTransform(tm.getInstance(u.entity),
                            mat4f::translation(float3 {u.position.x, u.position.y,
                                                       u.position.z - faderOffset(value, u.part.travel, d->mmPerUnit)}));
    }
    d->dirty = true;
}

// At rest the part has angle 0, which is the turn for value 0.5. The rotation is applied before
// the translation, so the knob turns about its own axis.
void DeviceRenderer::setKnobValue(int control, float value)
{
    const auto it = d->controlParts.find(control);
    if (it == d->controlParts.end())
        return;
    const float angle = knobAngle(value);
    TransformManager& tm = d->engine->getTransformManager();
    for (int index : it->second) {
        const UploadedPart& u = d->instances[size_t(index)];
        if (u.part.motion == 2)
            tm.setTransform(tm.getInstance(u.entity),
                            mat4f::translation(u.position) * mat4f::rotation(angle, float3 {0, 1, 0}));
    }
    d->dirty = true;
}

// Lights all parts of a control. The colour is made linear before it is scaled: pure red at glow
// 0.5 gives an emissive value of (3, 0, 0), and bloom spreads such bright areas.
void DeviceRenderer::setGlow(int control, float glow, const QColor& colour)
{
    const auto it = d->controlParts.find(control);
    if (it == d->controlParts.end())
        return;
    const float3 e = srgbToLinear(colour) * (glow * 6.0f);
    for (int index : it->second)
        d->instances[size_t(index)].materialInstance->setParameter("emissive", e);
    d->dirty = true;
}

// ---------------------------------------------------------------- installing

bool materialBuiltIn()
{
#if MORVELLAN_HW3D_MATERIAL
    // The same macro guards the resource in initHardware3dResources(), so the two answers agree.
    return true;
#else
    return false;
#endif
}

// Wayland also needs DISPLAY to be set. why may be null; otherwise it receives the reason, or an
// empty string on success.
bool displayAvailable(QString* why)
{
    const QString platform = QGuiApplication::platformName();
    QString reason;
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        reason = QStringLiteral("the window system is \"%1\", not a display").arg(platform);
    else if (qEnvironmentVariable("DISPLAY").isEmpty())
        reason = QStringLiteral("no X display (DISPLAY is not set)");
    if (why)
        *why = reason;
    return reason.isEmpty();
}

void installRenderer()
{
    // The checks run each time a renderer is asked for, not when the factory is installed. A null
    // result means no 3D view is possible here; a returned renderer can still report that it is
    // not ready.
    hwpage::rendererFactory() = []() -> std::unique_ptr<hwpage::Renderer> {
        if (!displayAvailable() || !materialBuiltIn())
            return nullptr;
        return std::make_unique<DeviceRenderer>();
    };
}

} // namespace hw3d
