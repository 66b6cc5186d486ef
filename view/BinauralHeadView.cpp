/*
 * Draws a head mesh and a trail of dots marking the directions it has faced, on JUCE's OpenGL
 * rendering thread. The message thread copies size and background colour into atomics, and the
 * render thread reads only those copies, the angle atomics, and the dotCount and dotPending pair
 * that announces each new dot. GL objects are built in createShaders when a context appears and
 * dropped in openGLContextClosing. Each dot written to the GPU is also kept in coveredDirections,
 * so that a later context can be given back the trail.
 */
#include "view/BinauralHeadView.h"

#include "view/HeadModelText.h"
#include "view/HeadViewMath.h"

using namespace juce::gl;

namespace
{
// Every attribute lives interleaved in one GpuVertex, so each uses the struct's size as its stride
// and offsetof as its start.
constexpr GLsizei vertexStride = (GLsizei) sizeof (BinauralHeadView::GpuVertex);

// juce::Colours::green as floats.
constexpr float dotAndVertexColour[4] = { 0.0f, 128.0f / 255.0f, 0.0f, 1.0f };

// Null when the linked program has no such input. The shaders here declare only position and
// normal, so sourceColour and textureCoordIn come back null and are skipped from then on.
std::unique_ptr<juce::OpenGLShaderProgram::Attribute> findAttribute (juce::OpenGLShaderProgram& program, const char* name)
{
    if (glGetAttribLocation (program.getProgramID(), name) < 0)
        return nullptr;

    return std::make_unique<juce::OpenGLShaderProgram::Attribute> (program, name);
}

// Null when the program has no such uniform; callers check before setting one.
std::unique_ptr<juce::OpenGLShaderProgram::Uniform> findUniform (juce::OpenGLShaderProgram& program, const char* name)
{
    if (glGetUniformLocation (program.getProgramID(), name) < 0)
        return nullptr;

    return std::make_unique<juce::OpenGLShaderProgram::Uniform> (program, name);
}

// Reads from whichever GL_ARRAY_BUFFER is bound at the call, so the mesh's buffer must be bound
// first. The byte offset is passed as a pointer, as GL expects for buffer offsets.
void pointAttribute (const juce::OpenGLShaderProgram::Attribute* attribute, GLint size, size_t offset)
{
    if (attribute == nullptr)
        return;

    glVertexAttribPointer (attribute->attributeID, size, GL_FLOAT, GL_FALSE, vertexStride, (GLvoid*) offset);
    glEnableVertexAttribArray (attribute->attributeID);
}

void disableAttribute (const juce::OpenGLShaderProgram::Attribute* attribute)
{
    if (attribute != nullptr)
        glDisableVertexAttribArray (attribute->attributeID);
}
} // namespace

//==============================================================================
const char* const BinauralHeadView::vertexShaderText =
    "attribute vec4 position;\n"
    "attribute vec4 normal;\n"
    "\n"
    "uniform mat4 projectionMatrix;\n"
    "uniform mat4 viewMatrix;\n"
    "uniform mat4 modelMatrix;\n"
    "uniform vec4 lightPosition;\n"
    "\n"
    "varying float lightIntensity;\n"
    "\n"
    "void main()\n"
    "{\n"
    "    vec4 light =  (viewMatrix * lightPosition) * modelMatrix;\n"
    "    lightIntensity = dot(light, normal);\n"
    "\n"
    "    gl_Position = projectionMatrix * viewMatrix * modelMatrix * position;\n"
    "}\n";

// The pixel is grey from the light alone: an interpolated intensity of 5 gives 0.5.
const char* const BinauralHeadView::fragmentShaderText =
    "varying float lightIntensity;\n"
    "\n"
    "void main()\n"
    "{\n"
    "\tfloat l = lightIntensity * 0.1;\n"
    "\tvec4 colour = vec4(l, l, l, 1.0);\n"
    "\n"
    "\tgl_FragColor = colour;\n"
    "}\n";

//==============================================================================
BinauralHeadView::MeshBuffers::MeshBuffers (const WavefrontObjFile::Shape& source, juce::OpenGLContext& context)
    : openGLContext (context)
{
    const auto& mesh = source.mesh;
    // Kept for the draw calls, which need the index count and the dot buffer's capacity.
    numIndices = (int32_t) mesh.indices.size();
    numVertices = (int32_t) mesh.positions.size();

    glGenBuffers (1, &vertexBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);

    const auto scale = headview::modelScale;
    std::vector<GpuVertex> vertices;
    vertices.reserve (mesh.positions.size());

    for (size_t i = 0; i < mesh.positions.size(); ++i)
    {
        const auto& p = mesh.positions[i];
        // A mesh with fewer normals or texture coordinates than positions takes the fixed
        // fallbacks for the rest.
        const auto n = i < mesh.normals.size() ? mesh.normals[i] : WavefrontObjFile::missingNormal;
        const auto uv = i < mesh.textureCoords.size() ? mesh.textureCoords[i] : WavefrontObjFile::missingTextureCoord;

        GpuVertex v;
        v.position = { scale * p.x, scale * p.y, scale * p.z };
        // Normals are scaled with the positions, so their length, and with it the shader's
        // lightIntensity, grows with modelScale.
        v.normal = { scale * n.x, scale * n.y, scale * n.z };
        std::copy (std::begin (dotAndVertexColour), std::end (dotAndVertexColour), v.colour);
        v.textureCoord = uv;
        vertices.push_back (v);
    }

    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof (GpuVertex)), vertices.data(), GL_STATIC_DRAW);

    glGenBuffers (1, &indexBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    // 32-bit indices, matching GL_UNSIGNED_INT in the draw call.
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (mesh.indices.size() * sizeof (uint32_t)), mesh.indices.data(), GL_STATIC_DRAW);
}

// Needs the context that made the buffers to be current. That holds when shape and dots are reset
// from createShaders or openGLContextClosing.
BinauralHeadView::MeshBuffers::~MeshBuffers()
{
    glDeleteBuffers (1, &vertexBuffer);
    glDeleteBuffers (1, &indexBuffer);
}

// Both targets are bound because the attributes read the vertex buffer and glDrawElements reads
// the index buffer.
void BinauralHeadView::MeshBuffers::bind() const
{
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
}

BinauralHeadView::Shape::Shape (juce::OpenGLContext& context)
{
    // If the model text fails to parse, no buffers are added, and the draw loop draws no mesh.
    if (model.load (getHeadModelText()).wasOk())
        for (auto* s : model.shapes)
            buffers.add (new MeshBuffers (*s, context));
}

BinauralHeadView::Attributes::Attributes (juce::OpenGLShaderProgram& program)
    : position (findAttribute (program, "position")),
      normal (findAttribute (program, "normal")),
      sourceColour (findAttribute (program, "sourceColour")),
      textureCoordIn (findAttribute (program, "textureCoordIn"))
{
}

// Must follow a bind, since each pointer captures the currently bound vertex buffer.
void BinauralHeadView::Attributes::enable() const
{
    pointAttribute (position.get(), 3, offsetof (GpuVertex, position));
    pointAttribute (normal.get(), 3, offsetof (GpuVertex, normal));
    pointAttribute (sourceColour.get(), 4, offsetof (GpuVertex, colour));
    pointAttribute (textureCoordIn.get(), 2, offsetof (GpuVertex, textureCoord));
}

void BinauralHeadView::Attributes::disable() const
{
    disableAttribute (position.get());
    disableAttribute (normal.get());
    disableAttribute (sourceColour.get());
    disableAttribute (textureCoordIn.get());
}

BinauralHeadView::UniformLocations::UniformLocations (juce::OpenGLShaderProgram& program)
    : projectionMatrix (findUniform (program, "projectionMatrix")),
      viewMatrix (findUniform (program, "viewMatrix")),
      modelMatrix (findUniform (program, "modelMatrix")),
      lightPosition (findUniform (program, "lightPosition"))
{
}

//==============================================================================
BinauralHeadView::BinauralHeadView()
{
    // The cached state is filled before the context attaches, so the first frame already has a
    // size and a background. Continuous repainting makes renderOpenGL run every frame, which picks
    // up new angles and dots without repaint calls.
    setOpaque (true);
    updateCachedState();
    openGLContext.setRenderer (this);
    openGLContext.attachTo (*this);
    openGLContext.setContinuousRepainting (true);
}

BinauralHeadView::~BinauralHeadView()
{
    // Closing the context releases the GL objects on the rendering thread while they still exist.
    openGLContext.detach();
}

// Empty: the GL context covers the whole opaque component.
void BinauralHeadView::paint (juce::Graphics&)
{
}

void BinauralHeadView::resized()
{
    updateCachedState();
}

void BinauralHeadView::lookAndFeelChanged()
{
    updateCachedState();
}

void BinauralHeadView::parentHierarchyChanged()
{
    updateCachedState();
}

void BinauralHeadView::colourChanged()
{
    updateCachedState();
}

// Release stores pair with the render thread's acquire loads. The render thread uses these copies
// rather than asking the component itself.
void BinauralHeadView::updateCachedState()
{
    backgroundArgb.store (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).getARGB(),
                          std::memory_order_release);
    viewWidth.store (getWidth(), std::memory_order_release);
    viewHeight.store (getHeight(), std::memory_order_release);
}

//==============================================================================
void BinauralHeadView::newOpenGLContextCreated()
{
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    createShaders();
}

void BinauralHeadView::createShaders()
{
    vertexShaderSource = vertexShaderText;
    fragmentShaderSource = fragmentShaderText;

    auto newShader = std::make_unique<juce::OpenGLShaderProgram> (openGLContext);

    // On a failed compile or link, the previous program and objects stay as they were. After a
    // context has closed they are all null, so renderOpenGL draws nothing.
    if (! (newShader->addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (vertexShaderSource))
           && newShader->addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (fragmentShaderSource))
           && newShader->link()))
        return;

    // The objects built against the old program and context go before the program is replaced.
    shape.reset();
    dots.reset();
    attributes.reset();
    uniforms.reset();

    shader = std::move (newShader);
    shader->use();

    shape = std::make_unique<Shape> (openGLContext);
    dots = std::make_unique<ShapeDots> (openGLContext);
    attributes = std::make_unique<Attributes> (*shader);
    uniforms = std::make_unique<UniformLocations> (*shader);
    // A new context's dot buffer holds only what ShapeDots starts with, so the kept trail is
    // uploaded again.
    restoreCoveredDirections();
}

void BinauralHeadView::restoreCoveredDirections()
{
    if (dots->buffers.isEmpty())
        return;

    const auto& dotBuffers = *dots->buffers.getFirst();
    if ((int) coveredDirections.size() < dotBuffers.numVertices)
        coveredDirections.resize ((size_t) dotBuffers.numVertices);   // once, with the first context

    // Only dots that are stored, fit the buffer and are counted. For example, 30 stored, capacity
    // 1000 and a count of 25 gives 25.
    const int n = juce::jmin (coveredStored, dotBuffers.numVertices, dotCount.load (std::memory_order_acquire));
    if (n <= 0)
        return;

    dotBuffers.bind();
    glBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) n * vertexStride, coveredDirections.data());
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The dot sits at dotRadius along the direction taken from the model matrix. Its normal points
// outward along the same line.
BinauralHeadView::GpuVertex BinauralHeadView::makeDotVertex (const juce::Matrix3D<float>& model) noexcept
{
    const auto d = headview::getDotDirection (model);
    const auto r = headview::dotRadius;

    GpuVertex v;
    v.position = { r * d.x, r * d.y, r * d.z };
    v.normal = v.position;
    std::copy (std::begin (dotAndVertexColour), std::end (dotAndVertexColour), v.colour);
    v.textureCoord = { 0.5f, 0.5f };
    return v;
}

void BinauralHeadView::renderOpenGL()
{
    jassert (juce::OpenGLHelpers::isContextActive());

    // The viewport is in physical pixels: a 400 by 300 view at scale 2 gives 800 by 600.
    const auto scale = (float) openGLContext.getRenderingScale();
    const auto width = (float) viewWidth.load (std::memory_order_acquire);
    const auto height = (float) viewHeight.load (std::memory_order_acquire);

    juce::OpenGLHelpers::clear (juce::Colour (backgroundArgb.load (std::memory_order_acquire)));

    glEnable (GL_DEPTH_TEST);
    glDepthFunc (GL_LESS);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glViewport (0, 0, juce::roundToInt (scale * width), juce::roundToInt (scale * height));

    // After a failed compile there is nothing to draw with.
    if (shader == nullptr || shape == nullptr || dots == nullptr || attributes == nullptr || uniforms == nullptr)
        return;

    shader->use();

    // One reading of the angles per frame, so that the head and a new dot agree.
    const auto model = headview::getModelMatrix (angleZ.load (std::memory_order_acquire),
                                                 angleX.load (std::memory_order_acquire),
                                                 angleY.load (std::memory_order_acquire));

    // Each uniform is optional, since the program may not declare it.
    if (uniforms->projectionMatrix != nullptr)
        uniforms->projectionMatrix->setMatrix4 (headview::getProjectionMatrix (width, height).mat, 1, false);

    if (uniforms->viewMatrix != nullptr)
        uniforms->viewMatrix->setMatrix4 (headview::getViewMatrix().mat, 1, false);

    if (uniforms->modelMatrix != nullptr)
        uniforms->modelMatrix->setMatrix4 (model.mat, 1, false);

    // With w of 0, the view matrix's translation does not move the light in the shader.
    if (uniforms->lightPosition != nullptr)
        uniforms->lightPosition->set (0.0f, 0.0f, 25.0f, 0.0f);

    // Each mesh part binds its own buffers and repoints the attributes before drawing.
    for (auto* buffers : shape->buffers)
    {
        buffers->bind();
        attributes->enable();
        glDrawElements (GL_TRIANGLES, buffers->numIndices, GL_UNSIGNED_INT, nullptr);
        attributes->disable();
    }

    auto count = dotCount.load (std::memory_order_acquire);

    if (count > 0 && ! dots->buffers.isEmpty())
    {
        const auto& dotBuffers = *dots->buffers.getFirst();
        const auto capacity = dotBuffers.numVertices;

        // Clearing the flag as it is read means each new dot is written once, using this frame's
        // model matrix, the same one the head was drawn with.
        if (dotPending.exchange (false, std::memory_order_acq_rel))
        {
            // The flag is set after the count grows, so this reading includes the new dot.
            count = dotCount.load (std::memory_order_acquire);

            dotBuffers.bind();

            // Past the buffer's end no more dots are kept.
            if (count > 0 && count <= capacity)
            {
                const auto vertex = makeDotVertex (model);
                // The count includes the new dot, so it goes in slot count - 1: a count of 3
                // writes bytes 2 strides to 3 strides.
                glBufferSubData (GL_ARRAY_BUFFER, (GLintptr) (count - 1) * vertexStride, vertexStride, &vertex);
                // The CPU copy lets restoreCoveredDirections give the trail back to a later
                // context; coveredStored keeps the highest slot filled.
                if (count <= (int) coveredDirections.size())
                {
                    coveredDirections[(size_t) count - 1] = vertex;
                    coveredStored = juce::jmax (coveredStored, count);
                }
            }

            dotBuffers.bind();
            attributes->enable();
            // A count past the capacity draws only the capacity's worth of dots.
            glDrawArrays (GL_POINTS, 0, juce::jlimit (0, capacity, count));
            attributes->disable();
        }
        else
        {
            glPointSize (10.0f);
            dotBuffers.bind();
            attributes->enable();
            glDisable (GL_LIGHTING);
            glDrawArrays (GL_POINTS, 0, juce::jmin (capacity, count));
            attributes->disable();
        }
    }

    // No buffer stays bound once the frame is done.
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Runs on the rendering thread while the context is still current. coveredDirections is kept, so
// the next context restores the dots.
void BinauralHeadView::openGLContextClosing()
{
    shader.reset();
    shape.reset();
    dots.reset();
    attributes.reset();
    uniforms.reset();
}
